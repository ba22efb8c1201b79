#pragma once

#include "server/WorkMonitor.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

namespace quorvane {

// The one thread that talks to the server for a window, so that the window
// goes on repainting and answering while the server works (a backup may
// take hours, a login to a silent server up to its time-out).
//
// One piece of work runs at a time, and while it runs it alone touches the
// connection; the window's thread waits in its event loop. The outcome
// (nothing, or the failure) comes back to `done` on the window's thread,
// where it is reported. Progress is only kept (reportedPercent): the window
// reads it when it next shows it, so a report does not wake the window's
// thread.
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
    // The percent the server reported done last during the running work (0
    // before its first report). Safe from any thread.
    int reportedPercent() const { return percent_.load(std::memory_order_relaxed); }

signals:
    void busyChanged(bool busy);

private:
    void finish(std::exception_ptr failure);

    QThread thread_;
    // Lives in thread_: the work is queued to it.
    QObject* workContext_;
    std::shared_ptr<WorkMonitor> monitor_;
    Done done_;
    // Written by the work's thread, read by the window's.
    std::atomic<int> percent_{0};
    // Repeats a cancel until the work has ended: the wake it sends may land
    // while the worker is between two waits.
    QTimer cancelRepeater_;
};

} // namespace quorvane
