#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <initializer_list>
#include <vector>

namespace quorvane {

class ServerSession;

// The controls of one page that are disabled while the session runs work
// the user waits for (ServerSession::busyChanged): whatever on the page would
// start other server work or change the login the running work uses. Each
// page names its own, so that none knows another's.
//
// Disabling takes the focus from the control that has it (a new row's first
// field, as the connection in use is closed): when it was on this page, it
// goes back once the work has ended.
class BusyControls : public QObject {
    Q_OBJECT
public:
    BusyControls(ServerSession& session, QWidget* page, std::initializer_list<QWidget*> controls);

private:
    void follow(bool busy);

    QWidget* page_;
    std::vector<QPointer<QWidget>> controls_;
    QPointer<QWidget> focusBefore_;
};

} // namespace quorvane
