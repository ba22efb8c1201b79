#include "TdsRowcountHandler.h"

#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"

#include <variant>

namespace quorvane::test {
namespace {

bool isRowcount(const TsqlToken& token)
{
    return token.kind == TsqlToken::Kind::Variable && token.upper() == u"@@ROWCOUNT";
}

void run(const std::monostate&, TdsStatementContext& context)
{
    context.reply.columns({{"", TdsColumn::Type::IntN, 4, true}});
    context.reply.row({static_cast<std::int32_t>(context.session.rowCount)});
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, 1);
    context.session.rowCount = 1;
}

} // namespace

bool TdsRowcountHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"SELECT") && isRowcount(cursor.peekAhead(1));
}

std::unique_ptr<TdsStatement> TdsRowcountHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    cursor.take();
    return std::make_unique<TdsStatementOf<std::monostate>>("SELECT @@ROWCOUNT", std::monostate{}, run);
}

} // namespace quorvane::test
