#pragma once

#include <QString>

#include <string>

namespace quorvane {

// A text that came from outside the window (a name the server gave, a value
// of the table) as the window shows it: control characters and characters
// that show as nothing escaped as quorvane-list show escapes them
// (escapeControlCharacters), so that what is read is what is there. Three
// databases "Vendite", two of them with a zero-width space, read as three
// names; a name is never shown as another one. Only for showing: what is
// sent or stored is the text itself.
QString shownText(const std::string& text);

} // namespace quorvane
