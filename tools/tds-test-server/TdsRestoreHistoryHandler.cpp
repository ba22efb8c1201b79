#include "TdsRestoreHistoryHandler.h"

#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlSelectListReader.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <algorithm>

namespace quorvane::test {
namespace {

using Type = TdsColumn::Type;
using Value = TdsTokenWriter::Value;

struct RestoreQuery {
    TsqlSelectList select;
    std::vector<std::pair<std::string, std::string>> equal; // column, literal
};

const TsqlSelectListReader& reader()
{
    static const TsqlSelectListReader kReader({u"RESTORE_HISTORY_ID", u"RESTORE_DATE", u"DESTINATION_DATABASE_NAME",
                                               u"USER_NAME", u"BACKUP_SET_ID", u"RESTORE_TYPE", u"REPLACE", u"RECOVERY",
                                               u"STOP_AT"},
                                              {});
    return kReader;
}

TdsColumn columnOf(const std::string& column)
{
    std::string name = column;
    std::transform(name.begin(), name.end(), name.begin(), [](char c) { return static_cast<char>(std::tolower(c)); });
    if (column == "RESTORE_DATE" || column == "STOP_AT")
        return {name, Type::DateTimeN, 8, true};
    if (column == "DESTINATION_DATABASE_NAME" || column == "USER_NAME")
        return {name, Type::NVarChar, 256, true};
    if (column == "RESTORE_TYPE")
        return {name, Type::Char, 1, true};
    if (column == "REPLACE" || column == "RECOVERY")
        return {name, Type::BitN, 1, true};
    return {name, Type::IntN, 4, true};
}

Value valueOf(const std::string& column, const TdsRestoreRecord& record)
{
    if (column == "RESTORE_DATE")
        return TdsDateTime::local(record.date);
    if (column == "STOP_AT")
        return record.stopAt ? Value(TdsDateTime::local(*record.stopAt)) : Value(std::monostate{});
    if (column == "DESTINATION_DATABASE_NAME")
        return record.destination;
    if (column == "USER_NAME")
        return record.userName;
    if (column == "RESTORE_TYPE")
        return std::string(1, record.type);
    if (column == "REPLACE")
        return record.replace;
    if (column == "RECOVERY")
        return record.recovery;
    return column == "BACKUP_SET_ID" ? record.backupSetId : record.id;
}

bool meets(const TdsRestoreRecord& record, const std::pair<std::string, std::string>& condition)
{
    const Value value = valueOf(condition.first, record);
    if (const auto* text = std::get_if<std::string>(&value))
        return TdsNames::same(*text, condition.second);
    if (const auto* number = std::get_if<std::int32_t>(&value))
        return std::to_string(*number) == condition.second;
    if (const auto* flag = std::get_if<bool>(&value))
        return (*flag ? "1" : "0") == condition.second;
    return false;
}

void run(const RestoreQuery& query, TdsStatementContext& context)
{
    std::vector<TdsColumn> columns;
    for (const TsqlSelectList::Item& item : query.select.items) {
        TdsColumn column = columnOf(item.column);
        if (!item.label.empty())
            column.name = item.label;
        columns.push_back(column);
    }
    context.reply.columns(columns);
    std::vector<TdsRestoreRecord> records = context.server.catalog().restores();
    std::erase_if(records, [&](const TdsRestoreRecord& record) {
        return !std::all_of(query.equal.begin(), query.equal.end(), [&](const auto& c) { return meets(record, c); });
    });
    const bool newestFirst = !query.select.order.empty() && query.select.order.front().descending;
    if (newestFirst)
        std::reverse(records.begin(), records.end());
    if (query.select.top > 0 && records.size() > 1)
        records.resize(1);
    for (const TdsRestoreRecord& record : records) {
        std::vector<Value> row;
        for (const TsqlSelectList::Item& item : query.select.items)
            row.push_back(valueOf(item.column, record));
        context.reply.row(row);
    }
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, records.size());
    context.session.rowCount = records.size();
}

} // namespace

bool TdsRestoreHistoryHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.selectsFrom({u"MSDB", u".", u"DBO", u".", u"RESTOREHISTORY"});
}

// The rows come in the order the restores ran: ORDER BY restore_date or
// restore_history_id DESC gives them the other way round.
std::unique_ptr<TdsStatement> TdsRestoreHistoryHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    RestoreQuery query;
    reader().readItems(cursor, query.select, true);
    cursor.expectSequence({u"FROM", u"MSDB", u".", u"DBO", u".", u"RESTOREHISTORY"});
    cursor.takeWord(u"AS");
    cursor.expectWord(u"R");
    if (cursor.takeWord(u"WHERE")) {
        do {
            std::string prefix;
            std::string column = reader().column(cursor, prefix);
            cursor.expectSymbol(u"=");
            std::string literal = cursor.peek().kind == TsqlToken::Kind::Number
                                      ? ucs2ToUtf8(cursor.take().text)
                                      : TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
            query.equal.emplace_back(std::move(column), std::move(literal));
        } while (cursor.takeWord(u"AND"));
    }
    reader().readOrder(cursor, query.select);
    return std::make_unique<TdsStatementOf<RestoreQuery>>("SELECT FROM msdb.dbo.restorehistory", query, run);
}

} // namespace quorvane::test
