#include "TdsHistoryHandler.h"

#include "SqlServerMessages.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlHistoryQuery.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void table(TsqlTokenCursor& cursor, std::u16string_view name, std::u16string_view alias)
{
    cursor.expectSequence({u"MSDB", u".", u"DBO", u".", name});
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
    cursor.expectSequence({familyFirst ? u"F" : u"B", u".", u"MEDIA_SET_ID", u"="});
    cursor.expectSequence({familyFirst ? u"B" : u"F", u".", u"MEDIA_SET_ID"});
}

// msdb's history: a login with no user there (and guest denied) fails on the
// first table it names, before any column goes out.
void run(const TsqlHistoryQuery& query, TdsStatementContext& context)
{
    TdsTokenWriter& reply = context.reply;
    context.session.rowCount = 0;
    if (context.server.faults().failHistory) {
        reply.message(SqlServerMessages::selectDenied("backupset"));
        reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandSelect, 0);
        return;
    }
    reply.columns({
        {"backup_finish_date", TdsColumn::Type::DateTimeN, 8, true},
        {"physical_device_name", TdsColumn::Type::NVarChar, 520, true},
    });
    if (std::optional<TdsBackupSet> latest = context.server.catalog().latestBackup(query.database, 'D')) {
        reply.row({TdsDateTime::local(latest->finished), latest->path});
        context.session.rowCount = 1;
    }
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, context.session.rowCount);
}

} // namespace

bool TdsHistoryHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"SELECT") && cursor.peekAhead(1).isWord(u"TOP");
}

std::unique_ptr<TdsStatement> TdsHistoryHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    topOne(cursor);
    cursor.expectSequence({u"B", u".", u"BACKUP_FINISH_DATE", u",", u"F", u".", u"PHYSICAL_DEVICE_NAME", u"FROM"});
    table(cursor, u"BACKUPSET", u"B");
    cursor.takeWord(u"INNER");
    cursor.expectWord(u"JOIN");
    table(cursor, u"BACKUPMEDIAFAMILY", u"F");
    cursor.expectWord(u"ON");
    joinCondition(cursor);
    cursor.expectSequence({u"WHERE", u"B", u".", u"DATABASE_NAME", u"="});
    TsqlHistoryQuery query;
    query.database = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
    cursor.expectSequence({u"AND", u"B", u".", u"TYPE", u"="});
    // Compared under the default collation, which ignores case.
    const TsqlToken& type = cursor.peek();
    if (type.kind != TsqlToken::Kind::String || (type.text != u"D" && type.text != u"d"))
        cursor.fail();
    cursor.take();
    cursor.expectSequence({u"ORDER", u"BY", u"B", u".", u"BACKUP_FINISH_DATE", u"DESC"});
    return std::make_unique<TdsStatementOf<TsqlHistoryQuery>>("SELECT FROM msdb.dbo.backupset", query, run);
}

} // namespace quorvane::test
