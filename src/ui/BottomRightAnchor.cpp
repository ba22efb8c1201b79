#include "ui/BottomRightAnchor.h"

#include <QEvent>
#include <QWidget>

namespace quorvane {

BottomRightAnchor::BottomRightAnchor(QWidget* control, QSize designedParentSize)
    : QObject(control), control_(control), right_(designedParentSize.width() - control->geometry().right() - 1),
      bottom_(designedParentSize.height() - control->geometry().bottom() - 1)
{
    control->parentWidget()->installEventFilter(this);
    follow();
}

bool BottomRightAnchor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize)
        follow();
    return QObject::eventFilter(watched, event);
}

void BottomRightAnchor::follow()
{
    const QSize parent = control_->parentWidget()->size();
    control_->move(parent.width() - right_ - control_->width(), parent.height() - bottom_ - control_->height());
}

} // namespace quorvane
