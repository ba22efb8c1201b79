#include "ui/InteractiveRun.h"

#include "about.h"
#include "startup/ExecutablePath.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/QtModalWindows.h"
#include "unit1.h"

extern "C" __attribute__((visibility("default"))) int quorvane_run_windows(int argc, char** argv)
{
    using namespace quorvane;
    ErrorReportingApplication app(argc, argv);
    QtModalWindows modalWindows;
    app.setModalWindows(&modalWindows);
    std::string table;
    try {
        table = quorvane::tablePathBesideExecutable();
    } catch (const std::exception& e) {
        app.reportFailure(e);
    }
    TForm1 form1(table);
    TForm2 form2(&form1);
    form1.setAboutBox(&form2);
    form1.show();
    return app.exec();
}
