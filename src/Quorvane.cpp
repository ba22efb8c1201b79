// Quorvane: has Microsoft SQL Server write full backups of its databases.
//
// With three or more arguments (description of a saved connection, database,
// backup file) it runs the backup unattended, on the core alone: no window
// system is touched, so it works from cron, a systemd timer or ssh. With
// fewer it opens the main window.

#include "about.h"
#include "startup/CommandLine.h"
#include "startup/ExecutablePath.h"
#include "startup/UnattendedRun.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/QtModalWindows.h"
#include "unit1.h"

#include <iostream>

namespace {

int unattended(const std::vector<std::string>& args)
{
    std::string table;
    try {
        table = quorvane::tablePathBesideExecutable();
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << '\n';
        return static_cast<int>(quorvane::ExitStatus::TableFailed);
    }
    // Further arguments are ignored.
    quorvane::UnattendedRun run(table, args[0], args[1], args[2]);
    return static_cast<int>(run.run(std::cerr));
}

int interactive(int argc, char** argv)
{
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

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args = quorvane::programArguments(argc, argv);
    if (args.size() >= 3)
        return unattended(args);
    return interactive(argc, argv);
}
