#pragma once

#include <QStringList>

class QWidget;

namespace quorvane::test {

// Every text of a window and its controls that a user, a screen reader or a
// tooltip can get: shown texts (an edit's as displayed), placeholders,
// tooltips, accessible names, values, descriptions and the accessible text.
QStringList visibleTexts(QWidget& window);

} // namespace quorvane::test
