#include "startup/UnattendedRun.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "server/ServerConnection.h"
#include "startup/ExecutablePath.h"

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
    : tablePath_(std::move(tablePath)),
      description_(std::move(description)),
      database_(std::move(database)),
      backupFile_(std::move(backupFile))
{
}

ExitStatus UnattendedRun::runBesideExecutable(std::string description, std::string database,
                                              std::string backupFile, std::ostream& errors)
{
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
    table.AfterScroll = [&connection](SavedConnectionsTable& t) { connection.applySavedConnection(t); };
    table.setFileName(tablePath_);
    // The run only reads: a table the user made read-only still serves it,
    // and a scheduled job never writes to the saved connections.
    table.setReadOnly(true);

    if (!step(errors, ExitStatus::TableFailed, status, [&] { table.open(); }))
        return status;
    bool found = false;
    if (!step(errors, ExitStatus::TableFailed, status,
              [&] { found = table.lookupByDescription(description_); }))
        return status;
    if (!found) {
        report(errors, "no saved connection is described as \"" + description_ + "\".");
        return ExitStatus::NotFound;
    }
    // The lookup gives no AfterScroll: apply the row it found ourselves.
    if (!step(errors, ExitStatus::ConnectFailed, status, [&] {
            connection.applySavedConnection(table);
            connection.connect();
        }))
        return status;
    if (!step(errors, ExitStatus::BackupFailed, status, [&] { connection.backup(database_, backupFile_); })) {
        try {
            connection.disconnect();
        } catch (const std::exception&) {
            // The backup's failure is the one to report.
        }
        return status;
    }
    step(errors, ExitStatus::DisconnectFailed, status, [&] { connection.disconnect(); });
    return status;
}

} // namespace quorvane
