#include "ui/InteractiveRun.h"

#include "startup/ProcessSecrecy.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"
#include "ui/QtModalWindows.h"

extern "C" __attribute__((visibility("default"))) int quorvane_run_windows(char* programName, const char* tablePath)
{
    using namespace quorvane;
    // The window holds the saved password of the row it shows in clear from
    // its first moment: no core file may keep it.
    keepOutOfCoreFiles();
    // With fewer than three arguments the arguments are not read at all, so
    // Qt must not read them either ("-platform x" would end the program):
    // the application object gets the program's name alone.
    int argc = 1;
    char* argv[] = {programName, nullptr};
    ErrorReportingApplication app(argc, argv);
    QtModalWindows modalWindows;
    app.setModalWindows(&modalWindows);
    MainWindow form1(tablePath);
    form1.show();
    return app.exec();
}
