#include "TdsHistoryHandler.h"

#include "SqlServerMessages.h"
#include "TdsHistoryColumns.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsSlowAnswer.h"
#include "TdsTokenWriter.h"
#include "TsqlHistoryReader.h"
#include "TsqlTokenCursor.h"

#include <algorithm>
#include <map>

namespace quorvane::test {
namespace {

using Key = TdsHistoryColumns::Key;

// "MAX(COLUMN)" gives the function and the column; a plain column no function.
std::pair<std::string, std::string> split(const std::string& item)
{
    const std::size_t open = item.find('(');
    if (open == std::string::npos)
        return {"", item};
    return {item.substr(0, open), item.substr(open + 1, item.size() - open - 2)};
}

bool meets(const TdsBackupSet& set, const TsqlHistoryQuery::Condition& condition)
{
    const Key key = TdsHistoryColumns::key(condition.column, set);
    bool any = false;
    for (const std::string& value : condition.values)
        any = any || key == TdsHistoryColumns::literalKey(condition.column, value);
    return any != condition.negated;
}

std::vector<TdsBackupSet> selected(const TsqlHistoryQuery& query, std::vector<TdsBackupSet> sets)
{
    std::erase_if(sets, [&](const TdsBackupSet& set) {
        return !std::all_of(query.conditions.begin(), query.conditions.end(),
                            [&](const auto& condition) { return meets(set, condition); });
    });
    // Sets equal in every key come in the order they were made, the other
    // way round when the first key descends: within a datetime's tick the
    // latest backup is still the latest.
    const auto& orders = query.select.order;
    const bool newestFirst = !orders.empty() && orders.front().descending;
    std::stable_sort(sets.begin(), sets.end(), [&](const TdsBackupSet& a, const TdsBackupSet& b) {
        for (const TsqlSelectList::Order& order : orders) {
            const Key ka = TdsHistoryColumns::key(order.column, a);
            const Key kb = TdsHistoryColumns::key(order.column, b);
            if (ka != kb)
                return order.descending ? kb < ka : ka < kb;
        }
        return newestFirst ? b.id < a.id : false;
    });
    return sets;
}

// A row names, for each item, the set its value comes from: with MAX or
// MIN the group's greatest or least, otherwise the group's first.
using Row = std::vector<const TdsBackupSet*>;

std::vector<Row> rowsOf(const TsqlHistoryQuery& query, const std::vector<TdsBackupSet>& sets)
{
    const bool aggregated = std::any_of(query.select.items.begin(), query.select.items.end(),
                                        [](const auto& item) { return !split(item.column).first.empty(); });
    std::vector<Row> rows;
    if (!aggregated) {
        for (const TdsBackupSet& set : sets)
            rows.emplace_back(query.select.items.size(), &set);
        return rows;
    }
    std::vector<std::pair<std::vector<Key>, std::vector<const TdsBackupSet*>>> groups;
    for (const TdsBackupSet& set : sets) {
        std::vector<Key> key;
        for (const std::string& column : query.groupBy)
            key.push_back(TdsHistoryColumns::key(column, set));
        auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == key; });
        if (group == groups.end())
            group = groups.insert(groups.end(), {key, {}});
        group->second.push_back(&set);
    }
    for (const auto& [key, members] : groups) {
        Row row;
        for (const TsqlSelectList::Item& item : query.select.items) {
            // Named, not bound: clang 14 lets no lambda capture a structured
            // binding.
            const auto parts = split(item.column);
            const auto& function = parts.first;
            const auto& column = parts.second;
            auto less = [&](const TdsBackupSet* a, const TdsBackupSet* b) {
                return TdsHistoryColumns::key(column, *a) < TdsHistoryColumns::key(column, *b);
            };
            row.push_back(function == "MAX"   ? *std::max_element(members.begin(), members.end(), less)
                          : function == "MIN" ? *std::min_element(members.begin(), members.end(), less)
                                              : members.front());
        }
        rows.push_back(row);
    }
    return rows;
}

// msdb's history: a login with no user there (and guest denied) fails on the
// first table it names, before any column goes out.
void run(const TsqlHistoryQuery& query, TdsStatementContext& context)
{
    waitOutAnswerDelay(context, context.server.faults().historyDelay, "a history read");
    TdsTokenWriter& reply = context.reply;
    context.session.rowCount = 0;
    if (context.server.faults().failHistory) {
        reply.message(SqlServerMessages::selectDenied("backupset"));
        reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandSelect, 0);
        return;
    }
    std::vector<TdsColumn> columns;
    for (const TsqlSelectList::Item& item : query.select.items) {
        const auto [function, column] = split(item.column);
        TdsColumn described = TdsHistoryColumns::column(column);
        described.name = !item.label.empty() ? item.label : function.empty() ? described.name : "";
        columns.push_back(described);
    }
    reply.columns(columns);
    const std::vector<TdsBackupSet> sets = selected(query, context.server.catalog().backupSets());
    std::vector<Row> rows = rowsOf(query, sets);
    if (query.select.top > 0 && rows.size() > static_cast<std::size_t>(query.select.top))
        rows.resize(static_cast<std::size_t>(query.select.top));
    for (const Row& row : rows) {
        std::vector<TdsTokenWriter::Value> values;
        for (std::size_t i = 0; i < row.size(); ++i)
            values.push_back(TdsHistoryColumns::value(split(query.select.items[i].column).second, *row[i]));
        reply.row(values);
    }
    context.session.rowCount = rows.size();
    reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, rows.size());
}

} // namespace

bool TdsHistoryHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.selectsFrom({u"MSDB", u".", u"DBO", u".", u"BACKUPSET"}) ||
           (cursor.peek().isWord(u"SELECT") && cursor.peekAhead(1).isWord(u"TOP"));
}

std::unique_ptr<TdsStatement> TdsHistoryHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    return std::make_unique<TdsStatementOf<TsqlHistoryQuery>>("SELECT FROM msdb.dbo.backupset",
                                                              TsqlHistoryReader::read(cursor), run);
}

} // namespace quorvane::test
