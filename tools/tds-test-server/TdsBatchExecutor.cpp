#include "TdsBatchExecutor.h"

#include "SqlServerMessages.h"
#include "TdsLanguages.h"
#include "TdsTokenWriter.h"
#include "TsqlBatchReader.h"
#include "TsqlSyntaxError.h"

namespace quorvane::test {

TdsBatchExecutor::TdsBatchExecutor(TdsServerState& state, TdsPacketChannel& channel, TdsSessionSettings& session)
    : state_(state), channel_(channel), session_(session)
{
}

std::string TdsBatchExecutor::run(std::u16string_view batch)
{
    TdsTokenWriter reply(session_.tdsVersion, state_.serverName());
    reply.setItalian(TdsLanguages::italian(session_.language));
    std::vector<std::unique_ptr<TdsStatement>> statements;
    try {
        statements = TsqlBatchReader::read(batch, session_.quotedIdentifier);
    } catch (const TsqlSyntaxError& error) {
        syntaxError(error, reply);
        return reply.finish();
    }
    TdsStatementContext context{state_, channel_, session_, reply};
    for (const auto& statement : statements)
        statement->run(context);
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

} // namespace quorvane::test
