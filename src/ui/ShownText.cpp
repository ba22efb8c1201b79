#include "ui/ShownText.h"

#include "text/ControlCharacters.h"

namespace quorvane {

QString shownText(const std::string& text) { return QString::fromStdString(escapeControlCharacters(text)); }

} // namespace quorvane
