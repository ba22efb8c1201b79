#include "server/BackupRun.h"

#include "errors/DatabaseError.h"
#include "server/BackupStatement.h"
#include "server/BackupTargetCheck.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"

namespace quorvane {
namespace {

// The step of the server's progress reports while someone listens: the same
// as the plain backup's.
constexpr int kProgressStep = 5;

// SQL Server's reports of a statement that has done its work: a late cancel
// does not undo it.
constexpr int kBackupFinished = 3014; // "BACKUP DATABASE successfully processed N pages ..."
constexpr int kBackupSetValid = 3262; // "The backup set on file 1 is valid."

void verify(ServerConnection& connection, const std::string& database, const std::string& path, WorkMonitor& monitor)
{
    try {
        connection.executeWithoutLimit(statementAsSent(verifyStatementLines(path)), monitor, kBackupSetValid);
    } catch (const DatabaseError& e) {
        // What the server said about the file; a broken connection or a
        // cancel is no verdict on it and goes on as it is.
        if (e.kind() != ErrorKind::ServerReport)
            throw;
        Failure failed = e.failure();
        failed.kind = ErrorKind::VerificationFailed;
        failed.name = database;
        failed.file = path;
        throw DatabaseError(std::move(failed));
    }
}

} // namespace

void runBackup(ServerConnection& connection, const std::string& database, const std::string& path,
               const BackupOptions& options, WorkMonitor& monitor, const std::function<void()>& verifying)
{
    if (!options.any())
        return connection.backup(database, path, monitor);
    // The server must get the statement whole or not at all.
    checkBackupTarget(database, path);
    const int stats = monitor.progress ? kProgressStep : 0;
    connection.executeWithoutLimit(statementAsSent(backupStatementLines(database, path, options, stats)), monitor,
                                   kBackupFinished);
    if (!options.verify)
        return;
    if (verifying)
        verifying();
    verify(connection, database, path, monitor);
}

} // namespace quorvane
