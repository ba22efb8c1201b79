#include "TdsBatchExecutor.h"

#include "SqlServerMessages.h"
#include "TdsAttentionReceived.h"
#include "TdsBackupJob.h"
#include "TdsConnectionClosed.h"
#include "TdsMessage.h"
#include "TdsPacketChannel.h"
#include "TdsProtocolError.h"
#include "TdsTokenWriter.h"
#include "TdsVerifyJob.h"
#include "TsqlBatchReader.h"
#include "TsqlSyntaxError.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quorvane::test {
namespace {

std::string stateDescription(TdsDatabaseState state)
{
    switch (state) {
    case TdsDatabaseState::Offline:
        return "OFFLINE";
    case TdsDatabaseState::Restoring:
        return "RESTORING";
    case TdsDatabaseState::Online:
        break;
    }
    return "ONLINE";
}

} // namespace

TdsBatchExecutor::TdsBatchExecutor(TdsServerState& state, TdsPacketChannel& channel, TdsSessionSettings& session)
    : state_(state), channel_(channel), session_(session)
{
}

std::string TdsBatchExecutor::run(std::u16string_view batch)
{
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    std::vector<TsqlStatement> statements;
    try {
        statements = TsqlBatchReader::read(batch, session_.quotedIdentifier);
    } catch (const TsqlSyntaxError& error) {
        syntaxError(error, reply);
        return reply.finish();
    }
    for (const TsqlStatement& statement : statements)
        execute(statement, reply);
    return reply.finish();
}

void TdsBatchExecutor::syntaxError(const TsqlSyntaxError& error, TdsTokenWriter& reply)
{
    switch (error.kind()) {
    case TsqlSyntaxError::Kind::UnclosedComment:
        reply.message(SqlServerMessages::missingEndComment(error.line()));
        break;
    case TsqlSyntaxError::Kind::UnclosedQuote:
        reply.message(SqlServerMessages::unclosedQuote(error.token(), error.line()));
        reply.message(SqlServerMessages::incorrectSyntax(error.token(), error.line()));
        break;
    case TsqlSyntaxError::Kind::UnexpectedToken:
        reply.message(SqlServerMessages::incorrectSyntax(error.token(), error.line()));
        break;
    }
    reply.done(TdsTokenWriter::kDoneError, 0, 0);
}

void TdsBatchExecutor::execute(const TsqlStatement& statement, TdsTokenWriter& reply)
{
    switch (statement.kind) {
    case TsqlStatement::Kind::SetOption:
        if (statement.quotedIdentifier)
            session_.quotedIdentifier = *statement.quotedIdentifier;
        session_.rowCount = 0;
        break;
    case TsqlStatement::Kind::RollbackIfTrancount:
        // A session killed as the client closes it (KILL, a failover) ends
        // without an answer.
        if (state_.faults().dropAtRollback)
            throw TdsConnectionClosed();
        // No transaction is ever open here, so the condition is always false.
        session_.rowCount = 0;
        break;
    case TsqlStatement::Kind::ExecSpDatabases:
        spDatabases(reply);
        break;
    case TsqlStatement::Kind::SelectRowcount:
        selectRowcount(reply);
        break;
    case TsqlStatement::Kind::Backup:
        TdsBackupJob(state_, channel_).run(statement.backup, reply);
        session_.rowCount = 0;
        break;
    case TsqlStatement::Kind::VerifyOnly:
        TdsVerifyJob(state_).run(statement.verify, reply);
        session_.rowCount = 0;
        break;
    case TsqlStatement::Kind::SelectLastFullBackup:
        lastFullBackup(statement.database, reply);
        break;
    case TsqlStatement::Kind::SelectDatabaseStates:
        databaseStates(reply);
        break;
    }
}

// Shaped like SQL Server's: the rows come from a SELECT inside the procedure
// (DONEINPROC), then its return status and DONEPROC.
void TdsBatchExecutor::spDatabases(TdsTokenWriter& reply)
{
    waitOutListingDelay();
    // Permission is checked before the procedure starts: no rows, no
    // return status, the statement's DONE carries the error.
    if (state_.faults().failListing) {
        reply.message(SqlServerMessages::executeDenied("sp_databases"));
        reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandExecute, 0);
        session_.rowCount = 0;
        return;
    }
    reply.columns({
        {"DATABASE_NAME", TdsColumn::Type::NVarChar, 256, false},
        {"DATABASE_SIZE", TdsColumn::Type::IntN, 4, true},
        {"REMARKS", TdsColumn::Type::VarChar, 254, true},
    });
    const std::vector<TdsDatabase> databases = state_.databases();
    for (const TdsDatabase& database : databases) {
        auto kilobytes = static_cast<std::int32_t>(std::min<std::uint64_t>(database.pages * 8ull, INT32_MAX));
        reply.row({database.name, kilobytes, std::monostate{}});
    }
    reply.doneInProc(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, databases.size());
    reply.returnStatus(0);
    reply.doneProc(0, TdsTokenWriter::kCommandExecute, 0);
    session_.rowCount = databases.size();
}

// A server slow to list: it watches the connection meanwhile, so that an
// attention stops the listing at once. Nothing of its answer has gone out
// yet, so SQL Server has nothing to end but the request: the attention's
// acknowledgment is the whole reply.
void TdsBatchExecutor::waitOutListingDelay()
{
    const auto due = std::chrono::steady_clock::now() + state_.faults().listingDelay;
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return;
        if (!channel_.waitReadable(left))
            continue;
        if (channel_.read().type != TdsMessage::kAttention)
            throw TdsProtocolError("request sent while a listing was running");
        throw TdsAttentionReceived();
    }
}

// msdb's history: a login with no user there (and guest denied) fails on the
// first table it names, before any column goes out.
void TdsBatchExecutor::lastFullBackup(const std::string& database, TdsTokenWriter& reply)
{
    session_.rowCount = 0;
    if (state_.faults().failHistory) {
        reply.message(SqlServerMessages::selectDenied("backupset"));
        reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandSelect, 0);
        return;
    }
    reply.columns({
        {"backup_finish_date", TdsColumn::Type::DateTimeN, 8, true},
        {"physical_device_name", TdsColumn::Type::NVarChar, 520, true},
    });
    if (std::optional<TdsServerState::HistoryEntry> latest = state_.latestFullBackup(database)) {
        reply.row({TdsDateTime::local(latest->finished), latest->path});
        session_.rowCount = 1;
    }
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, session_.rowCount);
}

void TdsBatchExecutor::databaseStates(TdsTokenWriter& reply)
{
    reply.columns({
        {"name", TdsColumn::Type::NVarChar, 256, false},
        {"state_desc", TdsColumn::Type::NVarChar, 120, true},
    });
    const std::vector<TdsDatabase> databases = state_.databases();
    for (const TdsDatabase& database : databases)
        reply.row({database.name, stateDescription(database.state)});
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, databases.size());
    session_.rowCount = databases.size();
}

void TdsBatchExecutor::selectRowcount(TdsTokenWriter& reply)
{
    reply.columns({{"", TdsColumn::Type::IntN, 4, true}});
    reply.row({static_cast<std::int32_t>(session_.rowCount)});
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, 1);
    session_.rowCount = 1;
}

} // namespace quorvane::test
