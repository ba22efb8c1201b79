#include "TsqlBatchReader.h"

#include "TsqlBackupReader.h"
#include "TsqlLexer.h"
#include "TsqlSelectReader.h"
#include "TsqlTokenCursor.h"
#include "TsqlVerifyReader.h"

namespace quorvane::test {
namespace {

constexpr std::u16string_view kIsolationLevels[][2] = {
    {u"READ", u"COMMITTED"}, {u"READ", u"UNCOMMITTED"}, {u"REPEATABLE", u"READ"},
    {u"SNAPSHOT", u""},      {u"SERIALIZABLE", u""},
};

void isolationLevel(TsqlTokenCursor& cursor)
{
    cursor.expectWord(u"ISOLATION");
    cursor.expectWord(u"LEVEL");
    for (const auto& level : kIsolationLevels) {
        if (cursor.takeWord(level[0])) {
            if (!level[1].empty())
                cursor.expectWord(level[1]);
            return;
        }
    }
    cursor.fail();
}

// SET <option>[, <option>...] ON|OFF, or SET <option> <value> (TEXTSIZE n,
// DATEFORMAT dmy, LANGUAGE us_english, ...), or SET TRANSACTION ISOLATION LEVEL.
TsqlStatement setStatement(TsqlTokenCursor& cursor)
{
    TsqlStatement statement;
    statement.kind = TsqlStatement::Kind::SetOption;
    if (cursor.takeWord(u"TRANSACTION")) {
        isolationLevel(cursor);
        return statement;
    }
    std::vector<std::u16string> names;
    do {
        names.push_back(cursor.expect(TsqlToken::Kind::Word).upper());
    } while (cursor.takeSymbol(u","));
    bool on = cursor.peek().isWord(u"ON");
    if (on || cursor.peek().isWord(u"OFF")) {
        cursor.take();
        for (const auto& name : names)
            if (name == u"QUOTED_IDENTIFIER")
                statement.quotedIdentifier = on;
        return statement;
    }
    const TsqlToken& value = cursor.peek();
    bool single = value.kind == TsqlToken::Kind::Number || value.kind == TsqlToken::Kind::Word ||
                  value.kind == TsqlToken::Kind::String;
    if (names.size() != 1 || !single)
        cursor.fail();
    cursor.take();
    return statement;
}

TsqlStatement rollbackIfTrancount(TsqlTokenCursor& cursor)
{
    if (cursor.peek().kind != TsqlToken::Kind::Variable || cursor.peek().upper() != u"@@TRANCOUNT")
        cursor.fail();
    cursor.take();
    cursor.expectSymbol(u">");
    if (cursor.peek().kind != TsqlToken::Kind::Number || cursor.peek().text != u"0")
        cursor.fail();
    cursor.take();
    cursor.expectWord(u"ROLLBACK");
    if (!cursor.takeWord(u"TRAN"))
        cursor.takeWord(u"TRANSACTION");
    TsqlStatement statement;
    statement.kind = TsqlStatement::Kind::RollbackIfTrancount;
    return statement;
}

TsqlStatement execStatement(TsqlTokenCursor& cursor)
{
    if (!cursor.peek().isWord(u"SP_DATABASES"))
        cursor.fail();
    cursor.take();
    TsqlStatement statement;
    statement.kind = TsqlStatement::Kind::ExecSpDatabases;
    return statement;
}

// A procedure name alone runs it, but only as the first statement of a batch.
TsqlStatement statement(TsqlTokenCursor& cursor, bool first)
{
    if (first && cursor.peek().isWord(u"SP_DATABASES"))
        return execStatement(cursor);
    if (cursor.takeWord(u"SET"))
        return setStatement(cursor);
    if (cursor.takeWord(u"IF"))
        return rollbackIfTrancount(cursor);
    if (cursor.takeWord(u"EXEC") || cursor.takeWord(u"EXECUTE"))
        return execStatement(cursor);
    if (cursor.takeWord(u"SELECT"))
        return TsqlSelectReader::read(cursor);
    cursor.fail();
}

} // namespace

std::vector<TsqlStatement> TsqlBatchReader::read(std::u16string_view batch, bool quotedIdentifier)
{
    TsqlTokenCursor cursor(TsqlLexer::tokenize(batch, quotedIdentifier));
    if (cursor.peek().isWord(u"BACKUP")) {
        TsqlStatement backup;
        backup.kind = TsqlStatement::Kind::Backup;
        backup.backup = TsqlBackupReader::parse(batch, quotedIdentifier);
        return {backup};
    }
    if (cursor.peek().isWord(u"RESTORE")) {
        TsqlStatement verify;
        verify.kind = TsqlStatement::Kind::VerifyOnly;
        verify.verify = TsqlVerifyReader::parse(batch, quotedIdentifier);
        return {verify};
    }
    std::vector<TsqlStatement> statements;
    while (!cursor.atEnd()) {
        statements.push_back(statement(cursor, statements.empty()));
        cursor.takeSymbol(u";");
    }
    return statements;
}

} // namespace quorvane::test
