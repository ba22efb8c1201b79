#pragma once

#include <QStringView>

#include <string>

namespace quorvane {

// What the user typed or chose, as UTF-8 for the core. Qt's own conversion
// writes "?" for a surrogate that is not part of a pair, and a path or
// description would then name something else without a word; here such a
// surrogate keeps its three-byte form, which is not valid UTF-8, so the
// core's checks refuse it.
std::string exactUtf8(QStringView text);

} // namespace quorvane
