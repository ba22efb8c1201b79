// Quorvane: has Microsoft SQL Server write full backups of its databases.
//
// With three or more arguments (description of a saved connection, database,
// backup file) it runs the backup unattended, on the core alone: no window
// system is touched and Qt is not even loaded, so it works from cron, a
// systemd timer or ssh, and starts as fast as the server's own tools. With
// fewer it loads the windows' library beside it and opens the main window;
// "--help" or "--version" alone print and end, as they would open the window
// otherwise.

#include "startup/CommandLine.h"
#include "startup/DisplayReach.h"
#include "startup/ExecutablePath.h"
#include "startup/LibrarySearch.h"
#include "startup/UnattendedRun.h"
#include "startup/Version.h"
#include "startup/WindowsLibrary.h"
#include "ui/InteractiveRun.h"

#include <iostream>

namespace {

int unattended(const std::vector<std::string>& args)
{
    // Options may follow the three arguments; other further words are ignored.
    return static_cast<int>(quorvane::UnattendedRun::runBesideExecutable(args, std::cout, std::cerr));
}

int interactive(char* programName)
{
    // Without a display Qt would abort; say what is wrong and what to do instead.
    if (std::optional<std::string> problem = quorvane::DisplayReach::problem()) {
        std::cerr << *problem;
        return static_cast<int>(quorvane::ExitStatus::Failure);
    }
    // The folder is looked up once, here: its failure is reported once, on
    // standard error, as no window can be loaded without it.
    std::string library;
    std::string table;
    try {
        library = quorvane::executableDirectory() + "/" + quorvane::WindowsLibrary::fileName();
        table = quorvane::tablePathBesideExecutable();
    } catch (const std::exception& e) {
        std::cerr << "quorvane: " << e.what() << '\n';
        return static_cast<int>(quorvane::ExitStatus::Failure);
    }
    std::string error;
    auto* run = reinterpret_cast<decltype(&quorvane_run_windows)>(
        quorvane::WindowsLibrary::loadFunction(library, kRunWindowsSymbol, error));
    if (!run) {
        std::cerr << "quorvane: the windows cannot be loaded: " << error << '\n';
        return static_cast<int>(quorvane::ExitStatus::Failure);
    }
    return run(programName, table.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    quorvane::loadLibrariesOnlyFromProgramAndSystem();
    std::vector<std::string> args = quorvane::programArguments(argc, argv);
    switch (quorvane::runKindOf(args)) {
    case quorvane::RunKind::Unattended:
        return unattended(args);
    case quorvane::RunKind::Help:
        std::cout << quorvane::programHelp();
        return static_cast<int>(quorvane::ExitStatus::Success);
    case quorvane::RunKind::Version:
        std::cout << "quorvane " << quorvane::kVersion << '\n';
        return static_cast<int>(quorvane::ExitStatus::Success);
    case quorvane::RunKind::Interactive:
        break;
    }
    // A program started with no name at all (an empty argv) still gets one.
    static char fallbackName[] = "quorvane";
    return interactive(argc > 0 && argv[0] != nullptr ? argv[0] : fallbackName);
}
