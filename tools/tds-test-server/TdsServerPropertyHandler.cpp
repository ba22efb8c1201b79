#include "TdsServerPropertyHandler.h"

#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <utility>

namespace quorvane::test {
namespace {

using Properties = std::vector<std::pair<std::string, std::string>>; // property, label

TdsTokenWriter::Value property(const std::string& name, const TdsStatementContext& context)
{
    const TdsCatalog& catalog = context.server.catalog();
    if (TdsNames::same(name, "InstanceDefaultDataPath"))
        return catalog.dataFolder();
    if (TdsNames::same(name, "InstanceDefaultLogPath"))
        return catalog.logFolder();
    if (TdsNames::same(name, "Edition"))
        return context.server.edition().name();
    if (TdsNames::same(name, "ProductVersion"))
        return std::string("15.0.2000.5");
    if (TdsNames::same(name, "ServerName"))
        return context.server.serverName();
    return std::monostate{};
}

// SERVERPROPERTY gives a sql_variant; an nvarchar carries the same text.
void run(const Properties& properties, TdsStatementContext& context)
{
    std::vector<TdsColumn> columns;
    std::vector<TdsTokenWriter::Value> row;
    for (const auto& [name, label] : properties) {
        columns.push_back({label, TdsColumn::Type::NVarChar, 520, true});
        row.push_back(property(name, context));
    }
    context.reply.columns(columns);
    context.reply.row(row);
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, 1);
    context.session.rowCount = 1;
}

} // namespace

bool TdsServerPropertyHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    if (!cursor.peek().isWord(u"SELECT"))
        return false;
    return cursor.peekAhead(1).isWord(u"SERVERPROPERTY") ||
           (cursor.peekAhead(1).isWord(u"CAST") && cursor.peekAhead(3).isWord(u"SERVERPROPERTY"));
}

std::unique_ptr<TdsStatement> TdsServerPropertyHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    Properties properties;
    do {
        // CAST(SERVERPROPERTY('...') AS nvarchar(n)): what a client that
        // cannot read a sql_variant asks for; the text is the same.
        const bool cast = cursor.takeWord(u"CAST");
        if (cast)
            cursor.expectSymbol(u"(");
        cursor.expectSequence({u"SERVERPROPERTY", u"("});
        std::string name = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
        cursor.expectSymbol(u")");
        if (cast) {
            cursor.expectSequence({u"AS", u"NVARCHAR", u"("});
            cursor.expect(TsqlToken::Kind::Number);
            cursor.expectSequence({u")", u")"});
        }
        std::string label;
        const bool labelled = cursor.takeWord(u"AS");
        if (labelled || (cursor.peek().kind == TsqlToken::Kind::Word && !cursor.peek().isWord(u"FROM")) ||
            cursor.peek().kind == TsqlToken::Kind::QuotedIdentifier)
            label = ucs2ToUtf8(cursor.take().text);
        properties.emplace_back(std::move(name), std::move(label));
    } while (cursor.takeSymbol(u","));
    return std::make_unique<TdsStatementOf<Properties>>("SELECT SERVERPROPERTY", properties, run);
}

} // namespace quorvane::test
