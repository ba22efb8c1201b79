#include "ui/ServerWorker.h"

#include "ui/ReportFailures.h"

#include <utility>

namespace quorvane {

ServerWorker::ServerWorker(QObject* parent) : QObject(parent), workContext_(new QObject)
{
    thread_.setObjectName(QStringLiteral("server work"));
    workContext_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, workContext_, &QObject::deleteLater);
    cancelRepeater_.setInterval(250);
    connect(&cancelRepeater_, &QTimer::timeout, this, [this] {
        if (monitor_)
            monitor_->requestCancel();
    });
    thread_.start();
}

ServerWorker::~ServerWorker()
{
    requestCancel();
    thread_.quit();
    thread_.wait();
}

void ServerWorker::start(Work work, Done done)
{
    Q_ASSERT(!busy());
    monitor_ = std::make_shared<WorkMonitor>();
    done_ = std::move(done);
    percent_.store(0, std::memory_order_relaxed);
    // Called on the worker's thread.
    monitor_->progress = [this](int percent) { percent_.store(percent, std::memory_order_relaxed); };
    emit busyChanged(true);
    QMetaObject::invokeMethod(
        workContext_,
        [this, work = std::move(work), monitor = monitor_] {
            std::exception_ptr failure;
            try {
                work(*monitor);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this, [this, failure] { finish(failure); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ServerWorker::requestCancel()
{
    if (!monitor_)
        return;
    monitor_->requestCancel();
    cancelRepeater_.start();
}

void ServerWorker::finish(std::exception_ptr failure)
{
    cancelRepeater_.stop();
    monitor_.reset();
    Done done = std::move(done_);
    done_ = nullptr;
    emit busyChanged(false);
    // `done` may start the next piece of work.
    reportFailures([&] { done(failure); });
}

} // namespace quorvane
