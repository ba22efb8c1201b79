#include "TdsRowcountHandler.h"

#include "TdsPacketChannel.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

bool isVariable(const TsqlToken& token)
{
    if (token.kind != TsqlToken::Kind::Variable)
        return false;
    const std::u16string name = token.upper();
    return name == u"@@ROWCOUNT" || name == u"@@SPID" || name == u"@@LANGUAGE";
}

void run(const std::string& variable, TdsStatementContext& context)
{
    if (variable == "@@LANGUAGE") {
        context.reply.columns({{"", TdsColumn::Type::NVarChar, 256, true}});
        context.reply.row({context.session.language});
    } else {
        const std::uint64_t value = variable == "@@SPID" ? context.channel.spid() : context.session.rowCount;
        context.reply.columns(
            {{"", TdsColumn::Type::IntN, static_cast<std::uint16_t>(variable == "@@SPID" ? 2 : 4), true}});
        context.reply.row({static_cast<std::int32_t>(value)});
    }
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, 1);
    context.session.rowCount = 1;
}

} // namespace

bool TdsRowcountHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"SELECT") && isVariable(cursor.peekAhead(1));
}

std::unique_ptr<TdsStatement> TdsRowcountHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.expectWord(u"SELECT");
    const std::string variable = ucs2ToUtf8(cursor.take().upper());
    return std::make_unique<TdsStatementOf<std::string>>("SELECT " + variable, variable, run);
}

} // namespace quorvane::test
