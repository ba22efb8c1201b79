#include "TdsRestoreJob.h"

#include "SqlServerMessages.h"
#include "TdsDateTime.h"
#include "TdsMediaCheck.h"
#include "TdsNames.h"
#include "TdsPacketChannel.h"
#include "TdsProgressWait.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"

#include <algorithm>
#include <cmath>

namespace quorvane::test {
namespace {

std::string lsnText(TdsLsn lsn) { return std::to_string(lsn); }

// Same database: the set was taken of a database of that name.
bool sameDatabase(const TdsBackupSet& set, const TdsCatalogDatabase& target)
{
    return TdsNames::same(set.database, target.name);
}

const char* creatorOf(char type) { return type == 'L' ? "BACKUP LOG" : "BACKUP DATABASE"; }

} // namespace

TdsRestoreJob::TdsRestoreJob(TdsStatementContext& context) : context_(context) {}

void TdsRestoreJob::fail(const TsqlRestoreStatement& statement, const std::vector<SqlServerMessage>& causes)
{
    for (const SqlServerMessage& cause : causes)
        context_.reply.message(cause);
    context_.reply.message(SqlServerMessages::terminating(statement.statementName()));
    context_.reply.done(TdsTokenWriter::kDoneError, 0, 0);
}

void TdsRestoreJob::recoverOnly(const TsqlRestoreStatement& statement)
{
    bool wasRestoring = false;
    const bool found = context_.server.catalog().changeDatabase(statement.database, [&](TdsCatalogDatabase& database) {
        wasRestoring = database.state == TdsDatabaseState::Restoring;
        if (!wasRestoring)
            return;
        database.state = TdsDatabaseState::Online;
        if (database.recoveryModel != TdsRecoveryModel::Simple)
            database.logChainLsn = database.restoredToLsn;
        database.restoredFullLsn.reset();
    });
    if (!found)
        return fail(statement, {SqlServerMessages::databaseMissing(statement.database)});
    if (!wasRestoring)
        return fail(statement, {SqlServerMessages::of(3153)});
    context_.reply.message(SqlServerMessages::backupSucceeded(statement.statementName(), 0, 0.001));
    context_.reply.done(0, 0, 0);
}

// The set asked for must be of the statement's kind, and undamaged.
std::optional<SqlServerMessage> TdsRestoreJob::unreadable(const TsqlRestoreStatement& statement,
                                                          const TdsBackupFile::Reading& file) const
{
    if (file.condition == TdsBackupFile::Condition::Damaged)
        return SqlServerMessages::backupSetDamaged();
    const TdsBackupSet& set = file.sets[static_cast<std::size_t>(statement.file - 1)];
    if (statement.log != (set.type == 'L'))
        return SqlServerMessages::of(3135, {statement.path, creatorOf(set.type)});
    return std::nullopt;
}

// Planned before anything is written: another database's backup over an
// existing one, the tail of its log not backed up, the database in use, a
// MOVE of a file the set lacks, files that belong to another database.
std::vector<SqlServerMessage> TdsRestoreJob::fullRefusals(const TsqlRestoreStatement& statement,
                                                          const TdsBackupSet& set,
                                                          const std::optional<TdsCatalogDatabase>& target,
                                                          std::vector<TdsDatabaseFile>& files) const
{
    if (statement.stopAt && set.recoveryModel == TdsRecoveryModel::Simple)
        return {SqlServerMessages::of(3145)};
    if (target && !statement.replace && target->state != TdsDatabaseState::Restoring) {
        if (!sameDatabase(set, *target))
            return {SqlServerMessages::of(3154, {target->name})};
        if (target->recoveryModel != TdsRecoveryModel::Simple && !statement.stopAt)
            return {SqlServerMessages::of(3159, {target->name})};
    }
    if (target && context_.server.databaseInUse(target->name, context_.channel.spid()))
        return {SqlServerMessages::of(3101)};
    for (const auto& move : statement.moves) {
        const bool known = std::any_of(set.files.begin(), set.files.end(),
                                       [&](const TdsDatabaseFile& file) { return file.logicalName == move.first; });
        if (!known)
            return {SqlServerMessages::of(3234, {move.first, set.database})};
    }
    std::vector<SqlServerMessage> conflicts;
    files = set.files;
    for (std::size_t i = 0; i < files.size(); ++i) {
        TdsDatabaseFile& file = files[i];
        auto moved = std::find_if(statement.moves.begin(), statement.moves.end(),
                                  [&](const auto& move) { return move.first == file.logicalName; });
        if (moved != statement.moves.end())
            file.physicalName = moved->second;
        else if (target && i < target->files.size())
            file.physicalName = target->files[i].physicalName;
        if (context_.server.catalog().fileOwner(file.physicalName, statement.database))
            conflicts.push_back(SqlServerMessages::of(3156, {file.logicalName, file.physicalName}));
    }
    if (!conflicts.empty())
        conflicts.push_back(SqlServerMessages::of(3119));
    return conflicts;
}

// A differential must follow its own full backup, a log backup the LSN the
// restores reached, both onto a database left restoring.
std::optional<SqlServerMessage> TdsRestoreJob::sequenceRefusal(const TsqlRestoreStatement&, const TdsBackupSet& set,
                                                               const std::optional<TdsCatalogDatabase>& target) const
{
    if (!target || target->state != TdsDatabaseState::Restoring || !target->restoredFullLsn)
        return SqlServerMessages::of(3117);
    if (set.type == 'I')
        return set.differentialBaseLsn == target->restoredFullLsn ? std::nullopt
                                                                  : std::optional(SqlServerMessages::of(3136));
    if (set.lastLsn <= target->restoredToLsn)
        return SqlServerMessages::of(4326, {lsnText(set.lastLsn), lsnText(target->restoredToLsn)});
    if (set.firstLsn > target->restoredToLsn)
        return SqlServerMessages::of(4305, {lsnText(set.firstLsn), lsnText(target->restoredToLsn)});
    return std::nullopt;
}

bool TdsRestoreJob::stopsBefore(const TsqlRestoreStatement& statement, const TdsBackupSet& set) const
{
    if (!statement.stopAt)
        return false;
    std::optional<std::chrono::system_clock::time_point> when = TdsDateTime::parseLocal(*statement.stopAt);
    return when && *when > set.finished;
}

void TdsRestoreJob::apply(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                          std::optional<TdsCatalogDatabase> target, const std::vector<TdsDatabaseFile>& files)
{
    const bool recovered = statement.recovery && !stopsBefore(statement, set);
    TdsCatalogDatabase database = target.value_or(TdsCatalogDatabase{});
    if (set.type == 'D') {
        database = TdsCatalogDatabase{};
        database.name = target ? target->name : statement.database;
        database.files = files;
        database.pages = files.empty() ? static_cast<std::uint32_t>(set.pages) : files.front().pages;
        database.recoveryModel = set.recoveryModel;
        database.damaged = set.damagedDatabase;
        database.checkpointLsn = set.checkpointLsn;
        database.differentialBaseLsn = set.firstLsn;
        database.databaseBackupLsn = set.checkpointLsn;
        database.restoredFullLsn = set.firstLsn;
    }
    database.restoredToLsn = set.lastLsn;
    database.currentLsn = set.lastLsn;
    database.state = recovered ? TdsDatabaseState::Online : TdsDatabaseState::Restoring;
    if (recovered) {
        if (database.recoveryModel != TdsRecoveryModel::Simple)
            database.logChainLsn = set.lastLsn;
        database.restoredFullLsn.reset();
    }
    context_.server.catalog().putDatabase(database);

    TdsRestoreRecord record;
    record.date = context_.server.now();
    record.destination = database.name;
    record.userName = context_.session.login;
    record.type = set.type;
    record.replace = statement.replace;
    record.recovery = statement.recovery;
    if (statement.stopAt)
        record.stopAt = TdsDateTime::parseLocal(*statement.stopAt);
    for (const TdsBackupSet& made : context_.server.catalog().backupSets())
        if (made.mediaSetId == set.mediaSetId && made.position == set.position && made.database == set.database)
            record.backupSetId = made.id;
    context_.server.catalog().addRestore(record);
    if (!recovered && statement.recovery)
        context_.reply.message(SqlServerMessages::of(4322));
}

// A full restore cancelled or cut off half-way has already laid the
// database's files down: SQL Server leaves the database restoring, usable
// again only once restored anew (or dropped). A differential's or a log's
// leaves it restoring as it was.
void TdsRestoreJob::interrupted(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                                const std::optional<TdsCatalogDatabase>& target,
                                const std::vector<TdsDatabaseFile>& files)
{
    if (set.type != 'D')
        return;
    TdsCatalogDatabase database;
    database.name = target ? target->name : statement.database;
    database.files = files;
    database.recoveryModel = set.recoveryModel;
    database.state = TdsDatabaseState::Restoring;
    context_.server.catalog().putDatabase(database);
}

void TdsRestoreJob::report(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                           const std::vector<TdsDatabaseFile>& files, double seconds)
{
    std::uint32_t pages = 0;
    for (const TdsDatabaseFile& file : files) {
        if (set.type == 'L' && file.type != 'L')
            continue;
        const std::uint32_t filePages =
            set.type == 'I' && file.type == 'D' ? std::max<std::uint32_t>(8, file.pages / 10) : file.pages;
        context_.reply.message(
            SqlServerMessages::processedPages(statement.database, file.logicalName, filePages, set.position));
        pages += filePages;
    }
    context_.reply.message(SqlServerMessages::backupSucceeded(statement.statementName(), pages, seconds));
}

void TdsRestoreJob::run(const TsqlRestoreStatement& statement)
{
    std::optional<TdsCatalogDatabase> target = context_.server.findDatabase(statement.database);
    if (!context_.session.sysadmin)
        return fail(statement, {target ? SqlServerMessages::of(3110, {statement.database})
                                       : SqlServerMessages::createDatabaseDenied()});
    if (statement.path.empty())
        return recoverOnly(statement);
    const std::optional<TdsBackupFile::Reading> read =
        TdsMediaCheck::read(context_, statement.statementName(), statement.path, statement.file);
    if (!read)
        return;
    const TdsBackupFile::Reading& file = *read;
    if (std::optional<SqlServerMessage> problem = unreadable(statement, file))
        return fail(statement, {*problem});
    const TdsBackupSet& set = file.sets[static_cast<std::size_t>(statement.file - 1)];
    std::vector<TdsDatabaseFile> files = target ? target->files : set.files;
    if (set.type == 'D') {
        std::vector<SqlServerMessage> refusals = fullRefusals(statement, set, target, files);
        if (!refusals.empty())
            return fail(statement, refusals);
    } else if (std::optional<SqlServerMessage> refusal = sequenceRefusal(statement, set, target)) {
        return fail(statement, {*refusal});
    }

    const auto started = std::chrono::steady_clock::now();
    try {
        TdsProgressWait(context_, statement.statementName())
            .sitOut(context_.server.faults().backupDelay, statement.statsPercent);
    } catch (...) {
        interrupted(statement, set, target, files);
        throw;
    }
    std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    report(statement, set, files, std::max(0.001, std::round(elapsed.count() * 1000.0) / 1000.0));
    apply(statement, set, target, files);
    context_.reply.done(0, 0, 0);
}

} // namespace quorvane::test
