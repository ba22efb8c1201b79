#pragma once

#include "server/WorkMonitor.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <exception>
#include <functional>
#include <memory>

namespace quorvane {

// The one thread that talks to the server for a window, so that the window
// goes on repainting and answering while the server works (a backup may
// take hours, a login to a silent server up to its time-out).
//
// One piece of work runs at a time, and while it runs it alone touches the
// connection; the window's thread waits in its event loop. Progress comes
// back as the queued signal `progressed`, the outcome (nothing, or the
// failure) to `done` on the window's thread, where it is reported.
class ServerWorker : public QObject {
    Q_OBJECT
public:
    using Work = std::function<void(WorkMonitor&)>;
    // Runs on the window's thread; a null failure means the work succeeded.
    using Done = std::function<void(std::exception_ptr failure)>;

    explicit ServerWorker(QObject* parent = nullptr);
    // Asks the running work to stop and waits until it has, so that nothing
    // outlives the connection it uses.
    ~ServerWorker() override;

    // From the window's thread, while not busy().
    void start(Work work, Done done);
    bool busy() const { return monitor_ != nullptr; }
    // Asks the running work to stop; it then ends with a failure of kind Cancelled.
    void requestCancel();

signals:
    // The percent the server reports done.
    void progressed(int percent);
    void busyChanged(bool busy);

private:
    void finish(std::exception_ptr failure);

    QThread thread_;
    // Lives in thread_: the work is queued to it.
    QObject* workContext_;
    std::shared_ptr<WorkMonitor> monitor_;
    Done done_;
    // Repeats a cancel until the work has ended: the wake it sends may land
    // while the worker is between two waits.
    QTimer cancelRepeater_;
};

} // namespace quorvane
