#include "TsqlSelectReader.h"

#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"

#include <initializer_list>
#include <string_view>

namespace quorvane::test {
namespace {

// The sequences below spell their words in upper case.
bool isWordLike(std::u16string_view text) { return !text.empty() && text[0] >= u'A' && text[0] <= u'Z'; }

// Each entry is a keyword or name (compared ignoring case) or a symbol.
void expectSequence(TsqlTokenCursor& cursor, std::initializer_list<std::u16string_view> tokens)
{
    for (std::u16string_view token : tokens) {
        if (isWordLike(token))
            cursor.expectWord(token);
        else
            cursor.expectSymbol(token);
    }
}

void table(TsqlTokenCursor& cursor, std::u16string_view name, std::u16string_view alias)
{
    expectSequence(cursor, {u"MSDB", u".", u"DBO", u".", name});
    cursor.takeWord(u"AS");
    cursor.expectWord(alias);
}

void topOne(TsqlTokenCursor& cursor)
{
    cursor.expectWord(u"TOP");
    const bool parenthesised = cursor.takeSymbol(u"(");
    if (cursor.peek().kind != TsqlToken::Kind::Number || cursor.peek().text != u"1")
        cursor.fail();
    cursor.take();
    if (parenthesised)
        cursor.expectSymbol(u")");
}

// f.media_set_id = b.media_set_id, either way round.
void joinCondition(TsqlTokenCursor& cursor)
{
    const bool familyFirst = cursor.peek().isWord(u"F");
    expectSequence(cursor, {familyFirst ? u"F" : u"B", u".", u"MEDIA_SET_ID", u"="});
    expectSequence(cursor, {familyFirst ? u"B" : u"F", u".", u"MEDIA_SET_ID"});
}

TsqlStatement lastFullBackup(TsqlTokenCursor& cursor)
{
    topOne(cursor);
    expectSequence(cursor, {u"B", u".", u"BACKUP_FINISH_DATE", u",", u"F", u".", u"PHYSICAL_DEVICE_NAME", u"FROM"});
    table(cursor, u"BACKUPSET", u"B");
    cursor.takeWord(u"INNER");
    cursor.expectWord(u"JOIN");
    table(cursor, u"BACKUPMEDIAFAMILY", u"F");
    cursor.expectWord(u"ON");
    joinCondition(cursor);
    expectSequence(cursor, {u"WHERE", u"B", u".", u"DATABASE_NAME", u"="});
    TsqlStatement statement;
    statement.kind = TsqlStatement::Kind::SelectLastFullBackup;
    statement.database = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
    expectSequence(cursor, {u"AND", u"B", u".", u"TYPE", u"="});
    // Compared under the default collation, which ignores case.
    const TsqlToken& type = cursor.peek();
    if (type.kind != TsqlToken::Kind::String || (type.text != u"D" && type.text != u"d"))
        cursor.fail();
    cursor.take();
    expectSequence(cursor, {u"ORDER", u"BY", u"B", u".", u"BACKUP_FINISH_DATE", u"DESC"});
    return statement;
}

TsqlStatement databaseStates(TsqlTokenCursor& cursor)
{
    expectSequence(cursor, {u"NAME", u",", u"STATE_DESC", u"FROM", u"SYS", u".", u"DATABASES"});
    TsqlStatement statement;
    statement.kind = TsqlStatement::Kind::SelectDatabaseStates;
    return statement;
}

} // namespace

TsqlStatement TsqlSelectReader::read(TsqlTokenCursor& cursor)
{
    const TsqlToken& first = cursor.peek();
    if (first.kind == TsqlToken::Kind::Variable && first.upper() == u"@@ROWCOUNT") {
        cursor.take();
        TsqlStatement statement;
        statement.kind = TsqlStatement::Kind::SelectRowcount;
        return statement;
    }
    if (first.isWord(u"TOP"))
        return lastFullBackup(cursor);
    if (first.isWord(u"NAME"))
        return databaseStates(cursor);
    cursor.fail();
}

} // namespace quorvane::test
