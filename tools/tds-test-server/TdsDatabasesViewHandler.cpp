#include "TdsDatabasesViewHandler.h"

#include "TdsHeaderOnlyColumns.h"
#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlSelectListReader.h"
#include "TsqlTokenCursor.h"

#include <algorithm>
#include <functional>
#include <map>

namespace quorvane::test {
namespace {

using Value = TdsTokenWriter::Value;
using Type = TdsColumn::Type;

struct ViewColumn {
    TdsColumn column;
    std::function<Value(const TdsCatalogDatabase&, const TdsStatementContext&)> value;
};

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

// sys.databases.state: 0 ONLINE, 1 RESTORING, 6 OFFLINE.
std::int32_t stateNumber(TdsDatabaseState state)
{
    return state == TdsDatabaseState::Restoring ? 1 : state == TdsDatabaseState::Offline ? 6 : 0;
}

// recovery_model: 1 FULL, 2 BULK_LOGGED, 3 SIMPLE; its description says
// BULK_LOGGED where RESTORE HEADERONLY says BULK-LOGGED.
std::int32_t modelNumber(TdsRecoveryModel model)
{
    return model == TdsRecoveryModel::Simple ? 3 : model == TdsRecoveryModel::BulkLogged ? 2 : 1;
}

std::string modelDescription(TdsRecoveryModel model)
{
    std::string name = TdsHeaderOnlyColumns::recoveryModelName(model);
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

const std::map<std::string, ViewColumn>& viewColumns()
{
    static const std::map<std::string, ViewColumn> kColumns = {
        {"NAME", {{"name", Type::NVarChar, 256, false}, [](auto& d, auto&) { return Value(d.name); }}},
        {"DATABASE_ID", {{"database_id", Type::IntN, 4, false}, [](auto& d, auto&) { return Value(d.id); }}},
        {"SOURCE_DATABASE_ID",
         {{"source_database_id", Type::IntN, 4, true},
          [](auto& d, auto&) { return d.isSnapshot() ? Value(d.sourceDatabaseId) : Value(std::monostate{}); }}},
        {"STATE", {{"state", Type::IntN, 1, true}, [](auto& d, auto&) { return Value(stateNumber(d.state)); }}},
        {"STATE_DESC",
         {{"state_desc", Type::NVarChar, 120, true}, [](auto& d, auto&) { return Value(stateDescription(d.state)); }}},
        {"RECOVERY_MODEL",
         {{"recovery_model", Type::IntN, 1, true}, [](auto& d, auto&) { return Value(modelNumber(d.recoveryModel)); }}},
        {"RECOVERY_MODEL_DESC",
         {{"recovery_model_desc", Type::NVarChar, 120, true},
          [](auto& d, auto&) { return Value(modelDescription(d.recoveryModel)); }}},
        {"USER_ACCESS_DESC",
         {{"user_access_desc", Type::NVarChar, 120, true},
          [](auto& d, auto&) { return Value(std::string(d.singleUser ? "SINGLE_USER" : "MULTI_USER")); }}},
        {"IS_READ_ONLY", {{"is_read_only", Type::BitN, 1, true}, [](auto& d, auto&) { return Value(d.isSnapshot()); }}},
        {"CREATE_DATE",
         {{"create_date", Type::DateTimeN, 8, false},
          [](auto&, auto& c) { return Value(TdsDateTime::local(c.server.startedAt())); }}},
        {"HAS_DBACCESS(NAME)",
         {{"", Type::IntN, 4, true},
          [](auto& d, auto& c) { return Value(std::int32_t{c.server.hasAccess(c.session, d) ? 1 : 0}); }}},
    };
    return kColumns;
}

const TsqlSelectListReader& reader()
{
    static const TsqlSelectListReader kReader({u"NAME", u"DATABASE_ID", u"SOURCE_DATABASE_ID", u"STATE", u"STATE_DESC",
                                               u"RECOVERY_MODEL", u"RECOVERY_MODEL_DESC", u"USER_ACCESS_DESC",
                                               u"IS_READ_ONLY", u"CREATE_DATE"},
                                              {u"HAS_DBACCESS"});
    return kReader;
}

void sortRows(std::vector<TdsCatalogDatabase>& databases, const TsqlSelectList& list)
{
    for (auto order = list.order.rbegin(); order != list.order.rend(); ++order) {
        const bool byName = order->column == "NAME";
        const bool descending = order->descending;
        std::stable_sort(databases.begin(), databases.end(), [&](const auto& a, const auto& b) {
            const bool less = byName ? TdsNames::before(a.name, b.name) : a.id < b.id;
            const bool more = byName ? TdsNames::before(b.name, a.name) : b.id < a.id;
            return descending ? more : less;
        });
    }
}

void run(const TsqlSelectList& list, TdsStatementContext& context)
{
    std::vector<TdsColumn> columns;
    for (const TsqlSelectList::Item& item : list.items) {
        TdsColumn column = viewColumns().at(item.column).column;
        if (!item.label.empty())
            column.name = item.label;
        columns.push_back(column);
    }
    context.reply.columns(columns);
    std::vector<TdsCatalogDatabase> databases = context.server.visibleDatabases(context.session);
    sortRows(databases, list);
    for (const TdsCatalogDatabase& database : databases) {
        std::vector<Value> row;
        for (const TsqlSelectList::Item& item : list.items)
            row.push_back(viewColumns().at(item.column).value(database, context));
        context.reply.row(row);
    }
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, databases.size());
    context.session.rowCount = databases.size();
}

} // namespace

bool TdsDatabasesViewHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.selectsFrom({u"SYS", u".", u"DATABASES"}) ||
           (cursor.peek().isWord(u"SELECT") && cursor.peekAhead(1).isWord(u"NAME"));
}

std::unique_ptr<TdsStatement> TdsDatabasesViewHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    TsqlSelectList list;
    reader().readItems(cursor, list, false);
    cursor.expectSequence({u"FROM", u"SYS", u".", u"DATABASES"});
    if (cursor.takeWord(u"AS") || (cursor.peek().kind == TsqlToken::Kind::Word && !cursor.peek().isWord(u"ORDER") &&
                                   !cursor.peek().isWord(u"WHERE")))
        cursor.expectName();
    reader().readOrder(cursor, list);
    return std::make_unique<TdsStatementOf<TsqlSelectList>>("SELECT FROM sys.databases", list, run);
}

} // namespace quorvane::test
