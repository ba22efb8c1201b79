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

TdsBackupJob::TdsBackupJob(TdsStatementContext& context)
    : context_(context), state_(context.server), reply_(context.reply)
{
}

void TdsBackupJob::fail(const TsqlBackupStatement& statement, const SqlServerMessage& cause)
{
    reply_.message(cause);
    reply_.message(SqlServerMessages::backupTerminating());
    reply_.done(TdsTokenWriter::kDoneError, 0, 0);
    state_.recordBackup({statement.database, statement.path, false, statement.options});
}

// Waits on the connection so a cancel or hang-up is noticed at once, and so
// stop() (which shuts the socket down) never waits for a long delay. With
// STATS, every step below 100 percent is reported at its share of the
// delay; 100 percent comes with the page lines at the end.
void TdsBackupJob::sitOut(std::chrono::milliseconds delay, int statsPercent)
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
            sendProgress(next);
            reported = next;
            continue;
        }
        if (!context_.channel.waitReadable(left))
            continue;
        TdsMessage message = context_.channel.read();
        if (message.type != TdsMessage::kAttention)
            throw TdsProtocolError("request sent while a backup was running");
        throw TdsAttentionReceived({SqlServerMessages::backupAborted(), SqlServerMessages::backupTerminating()});
    }
}

// Goes out at once, as the start of the reply, so the client reads it while
// the backup runs.
void TdsBackupJob::sendProgress(int percent)
{
    reply_.message(SqlServerMessages::percentProcessed(percent));
    context_.channel.sendPart(TdsMessage::kTabularResult, reply_.takeSoFar());
}

// What the file records is what verification checks later: a backup taken
// without CHECKSUM cannot be verified WITH CHECKSUM.
int TdsBackupJob::writeFile(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database, bool damaged)
{
    TdsBackupFile::Contents contents;
    contents.database = database.name;
    contents.checksums = statement.hasOption("CHECKSUM");
    contents.compressed = statement.hasOption("COMPRESSION");
    contents.copyOnly = statement.hasOption("COPY_ONLY");
    return TdsBackupFile::write(statement.path, contents, damaged);
}

void TdsBackupJob::reportSuccess(const TdsCatalogDatabase& database, double seconds, int statsPercent)
{
    auto [dataFile, logFile] = logicalFiles(database.name);
    reply_.message(SqlServerMessages::processedPages(database.name, dataFile, database.pages));
    if (statsPercent > 0)
        reply_.message(SqlServerMessages::percentProcessed(100));
    reply_.message(SqlServerMessages::processedPages(database.name, logFile, kLogPages));
    reply_.message(SqlServerMessages::backupSucceeded(database.pages + kLogPages, seconds));
    reply_.done(0, 0, 0);
}

// msdb's history of a backup that succeeded.
void TdsBackupJob::record(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database,
                          std::chrono::system_clock::time_point started)
{
    TdsBackupSet set;
    set.mediaSetId = state_.catalog().newMediaSet();
    set.database = database.name;
    set.databaseId = database.id;
    set.path = statement.path;
    set.started = started;
    set.finished = std::chrono::system_clock::now();
    set.copyOnly = statement.hasOption("COPY_ONLY");
    set.compressed = statement.hasOption("COMPRESSION");
    set.checksums = statement.hasOption("CHECKSUM");
    set.recoveryModel = database.recoveryModel;
    set.pages = database.pages + kLogPages;
    state_.catalog().addBackupSet(set);
}

// What SQL Server refuses before it starts: a database it cannot back up, or
// an option the edition lacks.
std::optional<SqlServerMessage> TdsBackupJob::refusal(const TsqlBackupStatement& statement,
                                                      const std::optional<TdsCatalogDatabase>& database) const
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

void TdsBackupJob::run(const TsqlBackupStatement& statement)
{
    std::optional<TdsCatalogDatabase> database = state_.findDatabase(statement.database);
    if (std::optional<SqlServerMessage> refused = refusal(statement, database))
        return fail(statement, *refused);

    const auto wallStarted = std::chrono::system_clock::now();
    auto started = std::chrono::steady_clock::now();
    state_.recordBackupStarted();
    TdsFaults faults = state_.faults();
    try {
        sitOut(faults.backupDelay, statement.statsPercent);
    } catch (...) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw;
    }
    if (faults.dropDuringBackup) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw TdsConnectionClosed();
    }
    if (int error = writeFile(statement, *database, faults.corruptBackups))
        return fail(statement, SqlServerMessages::cannotOpenBackupDevice(statement.path, error));

    // SQL Server reports whole milliseconds and never a zero duration.
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    double seconds = std::max(0.001, std::round(elapsed.count() * 1000.0) / 1000.0);
    reportSuccess(*database, seconds, statement.statsPercent);
    state_.recordBackup({statement.database, statement.path, true, statement.options});
    record(statement, *database, wallStarted);
}

} // namespace quorvane::test
