#include "cli/ScheduleCommands.h"

#include "cli/ScheduleArguments.h"
#include "cli/ScheduleText.h"
#include "cli/ShownCommandLine.h"
#include "cli/UsageError.h"
#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "jobs/BackupFileName.h"
#include "jobs/JobCommandLine.h"
#include "jobs/JoinedWords.h"
#include "jobs/ScheduleStore.h"
#include "server/BackupRequest.h"
#include "startup/Version.h"

#include <algorithm>
#include <ctime>
#include <ostream>
#include <stdexcept>

namespace quorvane::cli {

namespace {

// The usage, the job's options (from their one table) in its middle.
std::string usage()
{
    return "Usage:\n"
           "  quorvane-schedule add NAME --descr DESCRIPTION (--database DATABASE | --all-databases)\n"
           "                    --file TEMPLATE (--at HH:MM [--days mon,tue,...] | --every MINUTES)\n"
           "                    [OPTION]...\n"
           "  quorvane-schedule show\n"
           "  quorvane-schedule remove NAME\n"
           "  quorvane-schedule --help | --version\n"
           "\n"
           "Keeps this user's scheduled backups where the system keeps scheduled work: on\n"
           "Linux as a systemd user timer and service (~/.config/systemd/user), on Windows\n"
           "as a Task Scheduler task in the folder \\Quorvane. Each runs quorvane beside\n"
           "this program, unattended, with the job's exact command line.\n"
           "add schedules the backup of DATABASE, or of every database, through the saved\n"
           "connection DESCRIPTION into TEMPLATE ({database}, {type}, {date} and {time}\n"
           "replaced), at HH:MM (local time) every day or on the days given, or every\n"
           "MINUTES minutes.\n"
           "OPTION is an option of quorvane's unattended run:\n" +
           optionsHelp() +
           "NAME is 1 to 64 letters A to Z, digits, - and _. show prints one line per\n"
           "schedule: name, when, next run, last run and its result, and the command line,\n"
           "separated by tabs (\"-\" for what the system does not tell). remove deletes one.\n"
           "Exit status: 0 done, 1 failed, 2 wrong usage.\n";
}

std::string required(const ScheduleArguments& a, const std::string& option)
{
    if (auto value = a.value(option))
        return *value;
    throw UsageError(a.command + " needs " + option);
}

void allowOnly(const ScheduleArguments& a, const std::vector<std::string>& allowed, std::size_t positionals)
{
    for (const auto& [name, value] : a.values)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw UsageError(name + " does not go with " + a.command);
    if ((a.allDatabases || !a.jobWords.empty()) && a.command != "add")
        throw UsageError("the job's options go with add only");
    if (a.positional.size() != positionals)
        throw UsageError(a.command + (positionals == 0 ? " takes no argument" : " needs the schedule's name"));
}

ScheduleWhen whenOf(const ScheduleArguments& a)
{
    const auto at = a.value("--at");
    const auto every = a.value("--every");
    if (at.has_value() == every.has_value())
        throw UsageError("add needs either --at or --every");
    if (every && a.value("--days"))
        throw UsageError("--days goes with --at");
    return at ? ScheduleWhen::at(*at, a.value("--days").value_or("")) : ScheduleWhen::every(*every);
}

// The job as the unattended run's own table reads it from the words it will
// be given.
BackupJob jobOf(const ScheduleArguments& a)
{
    const auto database = a.value("--database");
    if (database.has_value() == a.allDatabases)
        throw UsageError("add needs either --database or --all-databases");
    if (database == kAllDatabases)
        throw UsageError("a database named --all-databases cannot be backed up by name");
    std::vector<std::string> words{required(a, "--descr"), database.value_or(kAllDatabases), required(a, "--file")};
    words.insert(words.end(), a.jobWords.begin(), a.jobWords.end());
    BackupJob job = backupJobOf(words);
    requireOptionsFor(job.kind, job.options);
    if (job.everyDatabase() && !namesEachDatabase(job.file))
        throw DatabaseError(
            {.kind = ErrorKind::InvalidValue, .problem = Problem::PathWithoutDatabaseWord, .value = job.file});
    return job;
}

// A schedule whose saved connection is not in the table would fail at every
// run: said now.
void requireSavedConnection(const std::string& tablePath, const std::string& description)
{
    SavedConnectionsTable table;
    table.setFileName(tablePath);
    table.setReadOnly(true);
    table.open();
    if (!table.lookupByDescription(description))
        throw std::runtime_error("no saved connection is described as \"" + description + "\".");
}

std::string localTime(const std::optional<std::time_t>& when)
{
    if (!when)
        return "-";
    std::tm parts{};
    localtime_r(&*when, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string lastResult(const ScheduleState& state)
{
    if (!state.lastRun && !state.lastStatus)
        return "-";
    std::string text = state.lastRun ? localTime(state.lastRun) + " " : "";
    if (!state.lastStatus)
        return text + "started";
    return text + (*state.lastStatus == 0 ? "succeeded" : "failed with status " + std::to_string(*state.lastStatus));
}

std::string spaced(const std::vector<std::string>& words)
{
    return joinedWords(words, [](const std::string& word) { return word; });
}

int dispatch(const ScheduleArguments& a, ScheduleConsole& console)
{
    if (a.command == "add")
        return addScheduleCommand(a, console);
    if (a.command == "show")
        return showSchedulesCommand(a, console);
    if (a.command == "remove")
        return removeScheduleCommand(a, console);
    throw UsageError("unknown command " + a.command);
}

} // namespace

int addScheduleCommand(const ScheduleArguments& a, ScheduleConsole& console)
{
    allowOnly(a, {"--descr", "--database", "--file", "--at", "--days", "--every"}, 1);
    const ScheduleWhen when = whenOf(a);
    const BackupJob job = jobOf(a);
    requireSavedConnection(console.tablePath, job.description);
    Schedule schedule{.name = a.positional.front(), .when = when, .command = {console.program}};
    const std::vector<std::string> words = commandLineOf(job);
    schedule.command.insert(schedule.command.end(), words.begin(), words.end());
    if (console.store.add(schedule) == ScheduleStore::Started::WithNextLogin)
        console.err << "quorvane-schedule: no service manager of this user runs now: " << schedule.name
                    << " runs from the user's next login (or from boot with loginctl enable-linger).\n";
    return 0;
}

int showSchedulesCommand(const ScheduleArguments& a, ScheduleConsole& console)
{
    allowOnly(a, {}, 0);
    for (const ScheduleState& state : console.store.list())
        console.out << state.schedule.name << '\t' << spaced(state.schedule.when.options()) << '\t'
                    << localTime(state.nextRun) << '\t' << lastResult(state) << '\t'
                    << shownCommandLine(state.schedule.command) << '\n';
    return 0;
}

int removeScheduleCommand(const ScheduleArguments& a, ScheduleConsole& console)
{
    allowOnly(a, {}, 1);
    console.store.remove(a.positional.front());
    return 0;
}

int runQuorvaneSchedule(const std::vector<std::string>& args, ScheduleConsole& console)
{
    try {
        const ScheduleArguments a = parseScheduleArguments(args);
        if (a.help) {
            console.out << usage();
            return 0;
        }
        if (a.version) {
            console.out << "quorvane-schedule " << kVersion << '\n';
            return 0;
        }
        return dispatch(a, console);
    } catch (const UsageError& e) {
        console.err << "quorvane-schedule: " << e.what() << "\n\n" << usage();
        return 2;
    } catch (const std::exception& e) {
        console.err << "quorvane-schedule: " << scheduleText(e) << '\n';
        return 1;
    }
}

} // namespace quorvane::cli
