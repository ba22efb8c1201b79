#include "TdsClockHandler.h"

#include "TdsDateTime.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"

#include <chrono>
#include <variant>

namespace quorvane::test {
namespace {

void run(const std::monostate&, TdsStatementContext& context)
{
    context.reply.columns({{"", TdsColumn::Type::DateTimeN, 8, false}});
    context.reply.row({TdsDateTime::local(std::chrono::system_clock::now())});
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, 1);
    context.session.rowCount = 1;
}

} // namespace

bool TdsClockHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"SELECT") && cursor.peekAhead(1).isWord(u"GETDATE");
}

std::unique_ptr<TdsStatement> TdsClockHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectSequence({u"SELECT", u"GETDATE", u"(", u")"});
    return std::make_unique<TdsStatementOf<std::monostate>>("SELECT GETDATE()", std::monostate{}, run);
}

} // namespace quorvane::test
