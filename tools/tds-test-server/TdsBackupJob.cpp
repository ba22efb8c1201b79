#include "TdsBackupJob.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsBackupFile.h"
#include "TdsConnectionClosed.h"
#include "TdsPacketChannel.h"
#include "TdsProgressWait.h"
#include "TdsProtocolError.h"
#include "TdsSessionKilled.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"

#include <algorithm>
#include <cmath>

namespace quorvane::test {
namespace {

constexpr std::uint32_t kLogPages = 2;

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
    const std::string& dataFile = database.files.front().logicalName;
    const std::string& logFile = database.files.back().logicalName;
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

    set.started = state_.now();
    auto started = std::chrono::steady_clock::now();
    state_.recordBackupStarted();
    TdsFaults faults = state_.faults();
    try {
        if (faults.killDuringBackup)
            throw TdsSessionKilled();
        TdsProgressWait(context_, statement.statementName()).sitOut(faults.backupDelay, statement.statsPercent);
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
    set.forceOffline = statement.log && statement.hasOption("NORECOVERY");
    set.files = database->files;
    set.damagedDatabase = database->damaged;
    set.pages = (statement.log ? 0 : dataPages(*database, set.type)) + kLogPages;
    set.finished = state_.now();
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
