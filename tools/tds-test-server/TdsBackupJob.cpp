#include "TdsBackupJob.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsBackupFile.h"
#include "TdsConnectionClosed.h"
#include "TdsPacketChannel.h"
#include "TdsProtocolError.h"
#include "TdsSessionKilled.h"
#include "TdsSessionSettings.h"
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

// A differential holds the pages changed since its base: here a tenth.
std::uint32_t dataPages(const TdsCatalogDatabase& database, char type)
{
    return type == 'I' ? std::max<std::uint32_t>(8, database.pages / 10) : database.pages;
}

std::string succeededName(const TsqlBackupStatement& statement)
{
    return statement.type() == 'I' ? "BACKUP DATABASE WITH DIFFERENTIAL" : statement.statementName();
}

} // namespace

TdsBackupJob::TdsBackupJob(TdsStatementContext& context)
    : context_(context), state_(context.server), reply_(context.reply)
{
}

void TdsBackupJob::fail(const TsqlBackupStatement& statement, const SqlServerMessage& cause)
{
    reply_.message(cause);
    reply_.message(SqlServerMessages::terminating(statement.statementName()));
    reply_.done(TdsTokenWriter::kDoneError, 0, 0);
    state_.recordBackup({statement.database, statement.path, false, statement.options});
}

// Waits on the connection so a cancel or hang-up is noticed at once, and so
// stop() (which shuts the socket down) never waits for a long delay. With
// STATS, every step below 100 percent is reported at its share of the
// delay; 100 percent comes with the page lines at the end.
void TdsBackupJob::sitOut(const TsqlBackupStatement& statement, std::chrono::milliseconds delay)
{
    const auto started = std::chrono::steady_clock::now();
    int reported = 0;
    if (state_.faults().killDuringBackup)
        throw TdsSessionKilled();
    for (;;) {
        const int next = statement.statsPercent > 0 ? reported + statement.statsPercent : 100;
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
        if (state_.killed(context_.channel.spid()))
            throw TdsSessionKilled();
        TdsMessage message = context_.channel.read();
        if (message.type != TdsMessage::kAttention)
            throw TdsProtocolError("request sent while a backup was running");
        throw TdsAttentionReceived(
            {SqlServerMessages::backupAborted(), SqlServerMessages::terminating(statement.statementName())});
    }
}

// Goes out at once, as the start of the reply, so the client reads it while
// the backup runs.
void TdsBackupJob::sendProgress(int percent)
{
    reply_.message(SqlServerMessages::percentProcessed(percent));
    context_.channel.sendPart(TdsMessage::kTabularResult, reply_.takeSoFar());
}

// What SQL Server refuses before it starts: a database it cannot back up, or
// an option the statement or the edition does not allow.
std::optional<SqlServerMessage> TdsBackupJob::refusal(const TsqlBackupStatement& statement,
                                                      const std::optional<TdsCatalogDatabase>& database) const
{
    if (statement.hasOption("COPY_ONLY") && statement.hasOption("DIFFERENTIAL"))
        return SqlServerMessages::of(3031, {"DIFFERENTIAL", "COPY_ONLY"});
    if (!database)
        return SqlServerMessages::databaseMissing(statement.database);
    if (!context_.session.sysadmin)
        return SqlServerMessages::of(262, {statement.statementName(), database->name});
    if (database->isSnapshot())
        return SqlServerMessages::of(3002);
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

// What the database's recovery model and backups so far allow.
std::optional<SqlServerMessage> TdsBackupJob::planned(const TsqlBackupStatement& statement, TdsBackupSet& plan) const
{
    const char type = statement.type();
    switch (state_.catalog().planBackup(statement.database, type, statement.hasOption("COPY_ONLY"), plan)) {
    case TdsCatalog::BackupRefusal::MasterNotFull:
        return SqlServerMessages::of(type == 'L' ? 4212 : 3024);
    case TdsCatalog::BackupRefusal::LogInSimple:
        return SqlServerMessages::of(4208);
    case TdsCatalog::BackupRefusal::NoLogChain:
        return SqlServerMessages::of(4214);
    case TdsCatalog::BackupRefusal::NoDifferentialBase:
        return SqlServerMessages::of(3035, {statement.database});
    case TdsCatalog::BackupRefusal::None:
        break;
    }
    return std::nullopt;
}

// Without INIT or FORMAT a backup appends its set to the media already in
// the file; a virtual device belongs to the program that opened it, and
// this server writes nothing for it.
int TdsBackupJob::write(const TsqlBackupStatement& statement, TdsBackupDevice& device, TdsBackupSet& set, bool damaged)
{
    std::vector<TdsBackupSet> sets;
    const bool startsMedia = statement.hasOption("INIT") || statement.hasOption("FORMAT");
    if (!startsMedia && !statement.virtualDevice) {
        TdsBackupFile::Reading existing = TdsBackupFile::read(statement.path);
        if (existing.condition == TdsBackupFile::Condition::Intact)
            sets = existing.sets;
    }
    set.position = static_cast<std::int32_t>(sets.size()) + 1;
    set.mediaSetId = sets.empty() ? state_.catalog().newMediaSet() : sets.front().mediaSetId;
    sets.push_back(set);
    return statement.virtualDevice ? 0 : device.write(TdsBackupFile::text(sets, damaged));
}

// A log backup has the log file's pages only; a snapshot backup
// (METADATA_ONLY) copies no pages at all.
void TdsBackupJob::reportSuccess(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database,
                                 const TdsBackupSet& set, double seconds)
{
    auto [dataFile, logFile] = logicalFiles(database.name);
    const std::uint32_t data = statement.log ? 0 : dataPages(database, set.type);
    if (!statement.log)
        reply_.message(SqlServerMessages::processedPages(database.name, dataFile, data, set.position));
    if (statement.statsPercent > 0)
        reply_.message(SqlServerMessages::percentProcessed(100));
    reply_.message(SqlServerMessages::processedPages(database.name, logFile, kLogPages, set.position));
    reply_.message(SqlServerMessages::backupSucceeded(succeededName(statement), data + kLogPages, seconds));
    reply_.done(0, 0, 0);
}

void TdsBackupJob::run(const TsqlBackupStatement& statement)
{
    std::optional<TdsCatalogDatabase> database = state_.findDatabase(statement.database);
    if (std::optional<SqlServerMessage> refused = refusal(statement, database))
        return fail(statement, *refused);
    TdsBackupSet set;
    if (std::optional<SqlServerMessage> refused = planned(statement, set))
        return fail(statement, *refused);
    TdsBackupDevice device;
    if (int error = statement.virtualDevice ? 0 : device.open(statement.path))
        return fail(statement, SqlServerMessages::cannotOpenBackupDevice(statement.path, error));

    set.started = std::chrono::system_clock::now();
    auto started = std::chrono::steady_clock::now();
    state_.recordBackupStarted();
    TdsFaults faults = state_.faults();
    try {
        sitOut(statement, faults.backupDelay);
    } catch (...) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw;
    }
    if (faults.dropDuringBackup) {
        state_.recordBackup({statement.database, statement.path, false, statement.options});
        throw TdsConnectionClosed();
    }
    set.path = statement.path;
    set.deviceType = statement.virtualDevice ? 7 : 2;
    set.compressed = statement.hasOption("COMPRESSION");
    set.checksums = statement.hasOption("CHECKSUM");
    set.snapshot = statement.hasOption("METADATA_ONLY");
    set.pages = (statement.log ? 0 : dataPages(*database, set.type)) + kLogPages;
    set.finished = std::chrono::system_clock::now();
    if (int error = write(statement, device, set, faults.corruptBackups))
        return fail(statement, SqlServerMessages::of(3202, {statement.path, SqlServerMessages::windowsError(error)}));

    // SQL Server reports whole milliseconds and never a zero duration.
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    double seconds = std::max(0.001, std::round(elapsed.count() * 1000.0) / 1000.0);
    reportSuccess(statement, *database, set, seconds);
    state_.recordBackup({statement.database, statement.path, true, statement.options});
    state_.catalog().commitBackup(set);
}

} // namespace quorvane::test
