#include "OffscreenApplication.h"

namespace quorvane::test {

ErrorReportingApplication& offscreenApplication()
{
    static int argc = 1;
    static char name[] = "window_test";
    static char* argv[] = {name, nullptr};
    static ErrorReportingApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new ErrorReportingApplication(argc, argv);
    }();
    return *app;
}

} // namespace quorvane::test
