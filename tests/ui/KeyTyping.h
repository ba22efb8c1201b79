#pragma once

#include <QString>
#include <Qt>

class QWidget;

namespace quorvane::test {

// Sends each character of `text` to `widget` as a key press and release
// carrying it, as a keyboard with that character on a key would (QTest's
// keyClicks takes only Latin-1).
void typeText(QWidget* widget, const QString& text);
// One key press and release.
void pressKey(QWidget* widget, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// The widget loses the focus to another control of its window.
void leave(QWidget* widget);

} // namespace quorvane::test
