#include "TsqlHistoryReader.h"

#include "TsqlSelectListReader.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

std::vector<std::u16string_view> allColumns()
{
    std::vector<std::u16string_view> all = TsqlHistoryReader::setColumns();
    for (std::u16string_view column : TsqlHistoryReader::familyColumns())
        all.push_back(column);
    return all;
}

const TsqlSelectListReader& listReader()
{
    static const TsqlSelectListReader kReader(allColumns(), {u"MAX", u"MIN"});
    return kReader;
}

void table(TsqlTokenCursor& cursor, std::u16string_view name, std::u16string_view alias)
{
    cursor.expectSequence({u"MSDB", u".", u"DBO", u".", name});
    cursor.takeWord(u"AS");
    cursor.expectWord(alias);
}

// f.media_set_id = b.media_set_id, either way round.
void joinCondition(TsqlTokenCursor& cursor)
{
    const bool familyFirst = cursor.peek().isWord(u"F");
    cursor.expectSequence({familyFirst ? u"F" : u"B", u".", u"MEDIA_SET_ID", u"="});
    cursor.expectSequence({familyFirst ? u"B" : u"F", u".", u"MEDIA_SET_ID"});
}

std::string literal(TsqlTokenCursor& cursor)
{
    if (cursor.peek().kind == TsqlToken::Kind::Number)
        return ucs2ToUtf8(cursor.take().text);
    return TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
}

TsqlHistoryQuery::Condition condition(TsqlTokenCursor& cursor)
{
    TsqlHistoryQuery::Condition condition;
    condition.column = listReader().column(cursor, condition.prefix);
    if (cursor.takeSymbol(u"=")) {
        condition.values.push_back(literal(cursor));
        return condition;
    }
    if (cursor.takeSymbol(u"<>") || cursor.takeSymbol(u"!=")) {
        condition.negated = true;
        condition.values.push_back(literal(cursor));
        return condition;
    }
    condition.negated = cursor.takeWord(u"NOT");
    cursor.expectWord(u"IN");
    cursor.expectSymbol(u"(");
    do {
        condition.values.push_back(literal(cursor));
    } while (cursor.takeSymbol(u","));
    cursor.expectSymbol(u")");
    return condition;
}

} // namespace

const std::vector<std::u16string_view>& TsqlHistoryReader::setColumns()
{
    static const std::vector<std::u16string_view> kColumns = {
        u"BACKUP_SET_ID",
        u"MEDIA_SET_ID",
        u"POSITION",
        u"DATABASE_NAME",
        u"TYPE",
        u"BACKUP_START_DATE",
        u"BACKUP_FINISH_DATE",
        u"FIRST_LSN",
        u"LAST_LSN",
        u"CHECKPOINT_LSN",
        u"DATABASE_BACKUP_LSN",
        u"DIFFERENTIAL_BASE_LSN",
        u"IS_COPY_ONLY",
        u"IS_SNAPSHOT",
        u"HAS_BACKUP_CHECKSUMS",
        u"BEGINS_LOG_CHAIN",
        u"RECOVERY_MODEL",
        u"BACKUP_SIZE",
        u"COMPRESSED_BACKUP_SIZE",
        u"USER_NAME",
        u"SERVER_NAME",
    };
    return kColumns;
}

const std::vector<std::u16string_view>& TsqlHistoryReader::familyColumns()
{
    static const std::vector<std::u16string_view> kColumns = {u"PHYSICAL_DEVICE_NAME", u"DEVICE_TYPE",
                                                              u"FAMILY_SEQUENCE_NUMBER"};
    return kColumns;
}

TsqlHistoryQuery TsqlHistoryReader::read(TsqlTokenCursor& cursor)
{
    TsqlHistoryQuery query;
    listReader().readItems(cursor, query.select, true);
    cursor.expectWord(u"FROM");
    table(cursor, u"BACKUPSET", u"B");
    const bool inner = cursor.takeWord(u"INNER");
    if (inner || cursor.peek().isWord(u"JOIN")) {
        cursor.expectWord(u"JOIN");
        table(cursor, u"BACKUPMEDIAFAMILY", u"F");
        cursor.expectWord(u"ON");
        joinCondition(cursor);
        query.joined = true;
    }
    if (cursor.takeWord(u"WHERE")) {
        do {
            query.conditions.push_back(condition(cursor));
        } while (cursor.takeWord(u"AND"));
    }
    if (cursor.takeWord(u"GROUP")) {
        cursor.expectWord(u"BY");
        do {
            std::string prefix;
            query.groupBy.push_back(listReader().column(cursor, prefix));
        } while (cursor.takeSymbol(u","));
    }
    listReader().readOrder(cursor, query.select);
    return query;
}

} // namespace quorvane::test
