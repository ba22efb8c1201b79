#include "startup/UnattendedRun.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionLookup.h"
#include "errors/DatabaseError.h"
#include "errors/ErrorText.h"
#include "server/BackupRun.h"
#include "server/BackupTargetCheck.h"
#include "server/DatabaseStates.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "startup/BackupFileName.h"
#include "startup/ExecutablePath.h"
#include "startup/ProcessSecrecy.h"
#include "startup/StandardError.h"
#include "startup/TerminalProgress.h"
#include "startup/UnattendedOptions.h"
#include "text/AsciiCase.h"

#include <cctype>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <ostream>

namespace quorvane {
namespace {

// A failure's message for a terminal: the program's name before the first
// line, the server's further lines as they came, one per line.
void report(std::ostream& errors, const std::string& message)
{
    std::string text = message;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.erase(at, 1);
    errors << "quorvane: " << text << '\n';
    errors.flush();
}

// One database's failure in a run over every database: a single line that
// names it, the server's lines joined by blanks, so that each failure is one
// line to grep for.
void reportFor(std::ostream& errors, const std::string& database, const std::string& message)
{
    std::string text = message;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    errors << "quorvane: " << database << ": " << text << '\n';
    errors.flush();
}

// Runs one step; a failure is reported and becomes the step's status.
bool step(std::ostream& errors, ExitStatus onFailure, ExitStatus& status, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        report(errors, e.what());
        status = onFailure;
        return false;
    }
}

// The status of a database's backup that failed.
ExitStatus statusOf(const std::exception& failure)
{
    const auto* error = dynamic_cast<const DatabaseError*>(&failure);
    return error != nullptr && error->kind() == ErrorKind::VerificationFailed ? ExitStatus::VerificationFailed
                                                                              : ExitStatus::BackupFailed;
}

// tempdb is made afresh at each start of the server and cannot be backed up.
bool isTempdb(const std::string& name) { return sameIgnoringAsciiCase(name, "tempdb"); }

// The states in which the server cannot back a database up at all.
bool isSkipped(const std::string& state) { return state == "OFFLINE" || state == "RESTORING"; }

std::tm localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm start{};
    localtime_r(&now, &start);
    return start;
}

} // namespace

UnattendedRun::UnattendedRun(std::string tablePath, std::string description, std::string database,
                             std::string backupFile, BackupOptions options, bool showProgress)
    : tablePath_(std::move(tablePath)), description_(std::move(description)), database_(std::move(database)),
      backupFile_(std::move(backupFile)), options_(options), showProgress_(showProgress)
{
}

ExitStatus UnattendedRun::runBesideExecutable(const std::vector<std::string>& arguments, std::ostream& errors)
{
    // The run holds a saved password in clear: no core file may keep it.
    keepOutOfCoreFiles();
    ExitStatus status = ExitStatus::Success;
    BackupOptions options;
    if (!step(errors, ExitStatus::Failure, status,
              [&] { options = unattendedOptions(std::vector<std::string>(arguments.begin() + 3, arguments.end())); }))
        return status;
    std::string table;
    if (!step(errors, ExitStatus::TableFailed, status, [&] { table = tablePathBesideExecutable(); }))
        return status;
    // Someone watching at a terminal sees the backup advance; cron, systemd
    // and pipes get nothing on success, as always.
    const bool showProgress = standardErrorIsTerminal();
    return UnattendedRun(table, arguments[0], arguments[1], arguments[2], options, showProgress).run(errors);
}

ExitStatus UnattendedRun::run(std::ostream& errors) const
{
    // {date} and {time} are the run's start, the same for every database.
    const std::tm start = localNow();
    const bool every = database_ == kAllDatabases;
    ExitStatus status = ExitStatus::Success;
    ServerConnection connection;
    // The run applies the row its lookup finds and no other, so a row that
    // cannot be applied breaks only the backups that name it. It only reads:
    // a table the user made read-only still serves it, and a scheduled job
    // never writes to the saved connections.
    std::optional<SavedConnection> row;
    if (!step(errors, ExitStatus::TableFailed, status,
              [&] { row = SavedConnectionLookup::find(tablePath_, description_); }))
        return status;
    if (!row) {
        report(errors, "no saved connection is described as \"" + description_ + "\".");
        return ExitStatus::NotFound;
    }
    // A password this user cannot unseal (a refused key file or credential,
    // another user's key) is the saved connection's fault: it fails here,
    // like the row, before any server is asked.
    if (!step(errors, ExitStatus::TableFailed, status, [&] {
            connection.apply(ServerLogin::of(std::move(*row)));
            connection.requireReadablePassword();
        }))
        return status;
    // A name or path the server could not take fails before any login.
    std::string file;
    if (!step(errors, ExitStatus::BackupFailed, status, [&] {
            if (!every) {
                file = backupFileName(backupFile_, database_, start);
                checkBackupTarget(database_, file);
            } else if (!namesEachDatabase(backupFile_)) {
                throw DatabaseError(Failure{.kind = ErrorKind::InvalidValue,
                                            .problem = Problem::PathWithoutDatabaseWord,
                                            .value = backupFile_});
            }
        }))
        return status;
    // Nobody can cancel the run: its waits block on the socket.
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    if (!step(errors, ExitStatus::ConnectFailed, status, [&] { connection.connect(unattended); }))
        return status;
    // A run over every database may have to log in again after a
    // connection broke under one of them; it wipes the password at its end.
    if (!every)
        connection.forgetPassword();
    std::optional<TerminalProgress> progress;
    if (showProgress_)
        progress.emplace(errors);
    TerminalProgress* shown = progress ? &*progress : nullptr;
    status =
        every ? backUpEvery(connection, start, shown, errors) : backUpOne(connection, database_, file, shown, errors);
    connection.forgetPassword();
    if (status != ExitStatus::Success) {
        // After a failure nothing more is said to the server; the
        // connection is only closed.
        connection.drop();
        return status;
    }
    step(errors, ExitStatus::DisconnectFailed, status, [&] { connection.disconnect(); });
    return status;
}

ExitStatus UnattendedRun::backUpOne(ServerConnection& connection, const std::string& database, const std::string& file,
                                    TerminalProgress* progress, std::ostream& errors) const
{
    // Nobody can cancel the run: the monitor only carries the server's
    // progress to the terminal.
    WorkMonitor monitor(WorkMonitor::Cancel::Never);
    if (progress != nullptr) {
        monitor.progress = [progress](int percent) { progress->percent(percent); };
        progress->started(database);
    }
    try {
        runBackup(connection, database, file, options_, monitor, [progress] {
            if (progress != nullptr)
                progress->verifying();
        });
    } catch (const std::exception& e) {
        if (progress != nullptr)
            progress->finished();
        if (database_ == kAllDatabases)
            reportFor(errors, database, e.what());
        else
            report(errors, e.what());
        return statusOf(e);
    }
    if (progress != nullptr)
        progress->finished();
    return ExitStatus::Success;
}

ExitStatus UnattendedRun::backUpEvery(ServerConnection& connection, const std::tm& start, TerminalProgress* progress,
                                      std::ostream& errors) const
{
    std::vector<std::string> names;
    std::map<std::string, std::string> states;
    ExitStatus status = ExitStatus::Success;
    if (!step(errors, ExitStatus::BackupFailed, status, [&] {
            WorkMonitor listing(WorkMonitor::Cancel::Never);
            names = connection.databaseNames(listing);
            WorkMonitor reading(WorkMonitor::Cancel::Never);
            states = databaseStates(connection, reading);
        }))
        return status;
    ExitStatus first = ExitStatus::Success;
    for (const std::string& name : names) {
        if (isTempdb(name))
            continue;
        const auto state = states.find(name);
        if (state != states.end() && isSkipped(state->second)) {
            reportFor(errors, name,
                      errorText(Failure{.kind = ErrorKind::Unavailable,
                                        .problem = Problem::DatabaseNotOnline,
                                        .value = state->second}));
            continue;
        }
        ExitStatus one = ExitStatus::Success;
        std::string file;
        try {
            file = backupFileName(backupFile_, name, start);
            checkBackupTarget(name, file);
        } catch (const std::exception& e) {
            reportFor(errors, name, e.what());
            one = ExitStatus::BackupFailed;
        }
        if (one == ExitStatus::Success)
            one = backUpOne(connection, name, file, progress, errors);
        if (first == ExitStatus::Success)
            first = one;
    }
    return first;
}

} // namespace quorvane
