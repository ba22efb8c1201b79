#include "ServerWorkWait.h"

#include "ui/MainWindow.h"

#include <QDeadlineTimer>
#include <QTest>

namespace quorvane {

bool waitForServerWork(const MainWindow& form, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (form.serverWorkRunning()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

} // namespace quorvane
