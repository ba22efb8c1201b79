#include "TdsHeaderOnlyHandler.h"

#include "SqlServerMessages.h"
#include "TdsBackupFile.h"
#include "TdsHeaderOnlyColumns.h"
#include "TdsMediaCheck.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlHeaderOnlyStatement.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

constexpr std::u16string_view kPlainOptions[] = {
    u"CHECKSUM", u"NO_CHECKSUM", u"STOP_ON_ERROR", u"CONTINUE_AFTER_ERROR",
    u"REWIND",   u"NOREWIND",    u"UNLOAD",        u"NOUNLOAD",
};

void option(TsqlTokenCursor& cursor, TsqlHeaderOnlyStatement& statement)
{
    if (cursor.takeWord(u"FILE")) {
        cursor.expectSymbol(u"=");
        const std::string digits = ucs2ToUtf8(cursor.expect(TsqlToken::Kind::Number).text);
        statement.file = digits.size() <= 4 ? std::stoi(digits) : 0;
        if (statement.file < 1)
            cursor.fail();
        return;
    }
    for (std::u16string_view plain : kPlainOptions)
        if (cursor.takeWord(plain))
            return;
    cursor.fail();
}

void run(const TsqlHeaderOnlyStatement& statement, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    const std::optional<TdsBackupFile::Reading> read =
        TdsMediaCheck::read(context, "RESTORE HEADERONLY", statement.path, statement.file);
    if (!read)
        return;
    const TdsBackupFile::Reading& file = *read;
    context.reply.columns(TdsHeaderOnlyColumns::columns());
    std::uint64_t rows = 0;
    for (const TdsBackupSet& set : file.sets) {
        if (statement.file != 0 && set.position != statement.file)
            continue;
        context.reply.row(TdsHeaderOnlyColumns::row(set, context.server.serverName()));
        ++rows;
    }
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, rows);
    context.session.rowCount = rows;
}

} // namespace

bool TdsHeaderOnlyHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"RESTORE") && cursor.peekAhead(1).isWord(u"HEADERONLY");
}

std::unique_ptr<TdsStatement> TdsHeaderOnlyHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"RESTORE", u"HEADERONLY", u"FROM", u"DISK", u"="});
    TsqlHeaderOnlyStatement statement;
    statement.path = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
    cursor.withOptions([&] { option(cursor, statement); });
    return std::make_unique<TdsStatementOf<TsqlHeaderOnlyStatement>>("RESTORE HEADERONLY", statement, run);
}

} // namespace quorvane::test
