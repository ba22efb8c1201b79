#include "OffscreenApplication.h"

#include "ui/ErrorReportingApplication.h"

namespace quorvane::test {

ErrorReportingApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    if (!ErrorReportingApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new ErrorReportingApplication(argc, argv);
    }
    return *ErrorReportingApplication::instance();
}

} // namespace quorvane::test
