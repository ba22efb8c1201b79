#include "startup/UnattendedRun.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "server/BackupTargetCheck.h"
#include "server/ServerConnection.h"
#include "startup/ExecutablePath.h"

#include "startup/ProcessSecrecy.h"

#include <functional>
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

} // namespace

UnattendedRun::UnattendedRun(std::string tablePath, std::string description, std::string database,
                             std::string backupFile)
    : tablePath_(std::move(tablePath)), description_(std::move(description)), database_(std::move(database)),
      backupFile_(std::move(backupFile))
{
}

ExitStatus UnattendedRun::runBesideExecutable(std::string description, std::string database, std::string backupFile,
                                              std::ostream& errors)
{
    // The run holds a saved password in clear: no core file may keep it.
    keepOutOfCoreFiles();
    std::string table;
    ExitStatus status = ExitStatus::Success;
    if (!step(errors, ExitStatus::TableFailed, status, [&] { table = tablePathBesideExecutable(); }))
        return status;
    return UnattendedRun(table, std::move(description), std::move(database), std::move(backupFile)).run(errors);
}

ExitStatus UnattendedRun::run(std::ostream& errors) const
{
    ExitStatus status = ExitStatus::Success;
    ServerConnection connection;
    SavedConnectionsTable table;
    // No AfterScroll: the run applies the row its lookup finds and no other,
    // so a row that cannot be applied breaks only the backups that name it.
    table.setFileName(tablePath_);
    // The run only reads: a table the user made read-only still serves it,
    // and a scheduled job never writes to the saved connections.
    table.setReadOnly(true);

    if (!step(errors, ExitStatus::TableFailed, status, [&] { table.open(); }))
        return status;
    bool found = false;
    if (!step(errors, ExitStatus::TableFailed, status, [&] { found = table.lookupByDescription(description_); }))
        return status;
    if (!found) {
        report(errors, "no saved connection is described as \"" + description_ + "\".");
        return ExitStatus::NotFound;
    }
    // A password this user cannot unseal (a refused key file or credential,
    // another user's key) is the saved connection's fault: it fails here,
    // like the row, before any server is asked.
    if (!step(errors, ExitStatus::TableFailed, status, [&] {
            connection.apply(ServerLogin::of(table.current()));
            connection.requireReadablePassword();
        }))
        return status;
    // A name or path the server could not take fails before any login.
    if (!step(errors, ExitStatus::BackupFailed, status, [&] { checkBackupTarget(database_, backupFile_); }))
        return status;
    if (!step(errors, ExitStatus::ConnectFailed, status, [&] { connection.connect(); }))
        return status;
    connection.forgetPassword();
    if (!step(errors, ExitStatus::BackupFailed, status, [&] { connection.backup(database_, backupFile_); })) {
        // After a failure nothing more is said to the server; the
        // connection is only closed.
        connection.drop();
        return status;
    }
    step(errors, ExitStatus::DisconnectFailed, status, [&] { connection.disconnect(); });
    return status;
}

} // namespace quorvane
