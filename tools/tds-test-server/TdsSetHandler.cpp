#include "TdsSetHandler.h"

#include "SqlServerMessages.h"
#include "TdsLanguages.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlSetStatement.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <vector>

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

// SET LANGUAGE answers 5703 in the new language, which the rest of the
// batch speaks too.
void run(const TsqlSetStatement& statement, TdsStatementContext& context)
{
    if (statement.quotedIdentifier)
        context.session.quotedIdentifier = *statement.quotedIdentifier;
    context.session.rowCount = 0;
    if (!statement.language)
        return;
    std::optional<std::string> language = TdsLanguages::named(*statement.language);
    if (!language) {
        context.reply.message(SqlServerMessages::of(2740, {*statement.language}));
        context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    context.session.language = *language;
    context.reply.setItalian(TdsLanguages::italian(*language));
    context.reply.message(SqlServerMessages::changedLanguage(*language));
}

TsqlSetStatement options(TsqlTokenCursor& cursor)
{
    TsqlSetStatement statement;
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
                  value.kind == TsqlToken::Kind::String || value.kind == TsqlToken::Kind::QuotedIdentifier;
    if (names.size() != 1 || !single)
        cursor.fail();
    if (names[0] == u"LANGUAGE")
        statement.language = ucs2ToUtf8(value.text);
    cursor.take();
    return statement;
}

} // namespace

bool TdsSetHandler::recognises(const TsqlTokenCursor& cursor, bool) const { return cursor.peek().isWord(u"SET"); }

std::unique_ptr<TdsStatement> TdsSetHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SET");
    TsqlSetStatement statement;
    if (cursor.takeWord(u"TRANSACTION"))
        isolationLevel(cursor);
    else
        statement = options(cursor);
    return std::make_unique<TdsStatementOf<TsqlSetStatement>>("SET", statement, run);
}

} // namespace quorvane::test
