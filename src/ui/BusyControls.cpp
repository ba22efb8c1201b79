#include "ui/BusyControls.h"

#include "ui/ServerSession.h"

#include <QApplication>

namespace quorvane {

BusyControls::BusyControls(ServerSession& session, QWidget* page, std::initializer_list<QWidget*> controls)
    : QObject(page), page_(page), controls_(controls.begin(), controls.end())
{
    connect(&session, &ServerSession::busyChanged, this, &BusyControls::follow);
    // Controls made while work runs are disabled at once.
    if (session.busy())
        follow(true);
}

void BusyControls::follow(bool busy)
{
    if (busy) {
        QWidget* focus = QApplication::focusWidget();
        focusBefore_ = focus && page_->isAncestorOf(focus) ? focus : nullptr;
    }
    for (QWidget* control : controls_)
        if (control)
            control->setEnabled(!busy);
    if (!busy && focusBefore_ && focusBefore_->isEnabled() && focusBefore_->isVisible())
        focusBefore_->setFocus();
}

} // namespace quorvane
