// quorvane-schedule: the scheduled backups of this user, kept where the
// system keeps scheduled work. The commands live in the quorvane_cli
// library, where the tests run them in-process.

#include "cli/ScheduleCommands.h"
#include "cli/ScheduleText.h"
#include "jobs/ScheduleStore.h"
#include "startup/CommandLine.h"
#include "startup/ExecutableFile.h"
#include "startup/ExecutablePath.h"
#include "startup/LibrarySearch.h"

#include <iostream>

namespace {

// quorvane beside this program, named as this one is (quorvane.exe beside
// quorvane-schedule.exe).
std::string programBeside()
{
    std::filesystem::path own = quorvane::ExecutableFile::path();
    return quorvane::ExecutableFile::utf8(own.replace_filename("quorvane" + own.extension().string()));
}

} // namespace

int main(int argc, char** argv)
{
    quorvane::loadLibrariesOnlyFromProgramAndSystem();
    try {
        const quorvane::ScheduleStore store = quorvane::ScheduleStore::forThisUser();
        quorvane::cli::ScheduleConsole console{std::cout, std::cerr, store, programBeside(),
                                               quorvane::tablePathBesideExecutable()};
        return quorvane::cli::runQuorvaneSchedule(quorvane::toolArguments(argc, argv), console);
    } catch (const std::exception& e) {
        std::cerr << "quorvane-schedule: " << quorvane::cli::scheduleText(e) << '\n';
        return 1;
    }
}
