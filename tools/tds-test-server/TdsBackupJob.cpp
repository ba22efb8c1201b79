#include "TdsBackupJob.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsBackupFile.h"
#include "TdsConnectionClosed.h"
#include "TdsPacketChannel.h"
#include "TdsProtocolError.h"
#include "TdsTokenWriter.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace quorvane::test {
namespace {

constexpr std::uint32_t kLogPages = 2;

// SQL Server's own databases have fixed logical file names; a user database
// gets "<name>" and "<name>_log" when created without naming its files.
std::pair<std::string, std::string> logicalFiles(const std::string& database)
{
    static const std::map<std::string, std::pair<std::string, std::string>> kSystem = {
        {"master", {"master", "mastlog"}},
        {"model", {"modeldev", "modellog"}},
        {"msdb", {"MSDBData", "MSDBLog"}},
    };
    auto found = kSystem.find(database);
    return found != kSystem.end() ? found->second : std::make_pair(database, database + "_log");
}

} // namespace

TdsBackupJob::TdsBackupJob(TdsServerState& state, TdsPacketChannel& channel) : state_(state), channel_(channel) {}

void TdsBackupJob::fail(const TsqlBackupStatement& statement, TdsTokenWriter& reply, const SqlServerMessage& cause)
{
    reply.message(cause);
    reply.message(SqlServerMessages::backupTerminating());
    reply.done(TdsTokenWriter::kDoneError, 0, 0);
    state_.recordBackup({statement.database, statement.path, false, statement.options});
}

// Waits on the connection so a cancel or hang-up is noticed at once, and so
// stop() (which shuts the socket down) never waits for a long delay. With
// STATS, every step below 100 percent is reported at its share of the
// delay; 100 percent comes with the page lines at the end.
void TdsBackupJob::sitOut(std::chrono::milliseconds delay, int statsPercent, TdsTokenWriter& reply)
{
    const auto started = std::chrono::steady_clock::now();
    int reported = 0;
    for (;;) {
        const int next = statsPercent > 0 ? reported + statsPercent : 100;
        const auto due = started + (next < 100 ? delay * next / 100 : delay);
        auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            if (next >= 100)
                return;
            sendProgress(next, reply);
            reported = next;
            continue;
        }
        if (!channel_.waitReadable(left))
            continue;
        TdsMessage message = channel_.read();
        if (message.type != TdsMessage::kAttention)
            throw TdsProtocolError("request sent while a backup was running");
        throw TdsAttentionReceived({SqlServerMessages::backupAborted(), SqlServerMessages::backupTerminating()});
    }
}

// Goes out at once, as the start of the reply, so the client reads it while
// the backup runs.
void TdsBackupJob::sendProgress(int percent, TdsTokenWriter& reply)
{
    reply.message(SqlServerMessages::percentProcessed(percent));
    channel_.sendPart(TdsMessage::kTabularResult, reply.takeSoFar());
}

// What the file records is what verification checks later: a backup taken
// without CHECKSUM cannot be verified WITH CHECKSUM.
int TdsBackupJob::writeFile(const TsqlBackupStatement& statement, const TdsDatabase& database, bool damaged)
{
    TdsBackupFile::Contents contents;
    contents.database = database.name;
    contents.checksums = statement.hasOption("CHECKSUM");
    contents.compressed = statement.hasOption("COMPRESSION");
    contents.copyOnly = statement.hasOption("COPY_ONLY");
    return TdsBackupFile::write(statement.path, contents, damaged);
}

void TdsBackupJob::reportSuccess(const TdsDatabase& database, double seconds, int statsPercent, TdsTokenWriter& reply)
{
    auto [dataFile, logFile] = logicalFiles(database.name);
    reply.message(SqlServerMessages::processedPages(database.name, dataFile, database.pages));
    if (statsPercent > 0)
        reply.message(SqlServerMessages::percentProcessed(100));
    reply.message(SqlServerMessages::processedPages(database.name, logFile, kLogPages));
    reply.message(SqlServerMessages::backupSucceeded(database.pages + kLogPages, seconds));
    reply.done(0, 0, 0);
}

// What SQL Server refuses before it starts: a database it cannot back up, or
// an option the edition lacks.
std::optional<SqlServerMessage> TdsBackupJob::refusal(const TsqlBackupStatement& statement,
                                                      const std::optional<TdsDatabase>& database) const
{
    if (!database)
        return SqlServerMessages::databaseMissing(statement.database);
    if (database->state == TdsDatabaseState::Offline)
        return SqlServerMessages::databaseOffline(database->name);
    if (database->state == TdsDatabaseState::Restoring)
        return SqlServerMessages::databaseRestoring(database->name);
    if (database->name == "tempdb")
        return SqlServerMessages::backupNotAllowed(database->name);
    if (statement.hasOption("COMPRESSION") && !state_.edition().compressesBackups())
        return SqlServerMessages::compressionNotSupported(state_.edition().name());
    return std::nullopt;
}

void TdsBackupJob::run(const TsqlBackupStatement& statement, TdsTokenWriter& reply)
{
    std::optional<TdsDatabase> database = state_.findDatabase(statement.database);
    if (std::optional<SqlServerMessage> refused = refusal(statement, database))
        return fail(statement, reply, *refused);

    auto started = std::chrono::steady_clock::now();
    state_.recordBackupStarted();
    TdsServerState::Faults faults = state_.faults();
    try {
        sitOut(faults.backupDelay, statement.statsPercent, reply);
    } catch (...) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw;
    }
    if (faults.dropDuringBackup) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw TdsConnectionClosed();
    }
    if (int error = writeFile(statement, *database, faults.corruptBackups))
        return fail(statement, reply, SqlServerMessages::cannotOpenBackupDevice(statement.path, error));

    // SQL Server reports whole milliseconds and never a zero duration.
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    double seconds = std::max(0.001, std::round(elapsed.count() * 1000.0) / 1000.0);
    reportSuccess(*database, seconds, statement.statsPercent, reply);
    state_.recordBackup({statement.database, statement.path, true, statement.options});
    state_.recordFullBackup(database->name, statement.path);
}

} // namespace quorvane::test
