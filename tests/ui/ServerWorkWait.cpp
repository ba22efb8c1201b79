#include "ServerWorkWait.h"

#include "ui/MainWindow.h"

#include <QDeadlineTimer>
#include <QTest>

namespace quorvane {

bool waitForServerWork(const MainWindow& form, int timeoutMs)
{
    return waitUntil([&form] { return !form.serverWorkRunning(); }, timeoutMs);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace quorvane
