#include "VisibleTexts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace quorvane::test {

QStringList visibleTexts(QWidget& window)
{
    QStringList texts;
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets << &window;
    for (QWidget* w : widgets) {
        texts << w->toolTip() << w->accessibleName() << w->accessibleDescription() << w->whatsThis();
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            texts << edit->displayText() << edit->placeholderText();
        if (auto* label = qobject_cast<QLabel*>(w))
            texts << label->text();
        if (auto* button = qobject_cast<QAbstractButton*>(w))
            texts << button->text();
        if (QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w)) {
            for (QAccessible::Text t :
                 {QAccessible::Name, QAccessible::Value, QAccessible::Description, QAccessible::Help})
                texts << a->text(t);
            if (QAccessibleTextInterface* text = a->textInterface())
                texts << text->text(0, text->characterCount());
        }
    }
    return texts;
}

} // namespace quorvane::test
