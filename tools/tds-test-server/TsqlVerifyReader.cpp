#include "TsqlVerifyReader.h"

#include "TsqlLexer.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

// Options that change nothing a disk file shows.
constexpr std::u16string_view kPlainOptions[] = {
    u"STOP_ON_ERROR", u"CONTINUE_AFTER_ERROR", u"LOADHISTORY", u"REWIND", u"NOREWIND", u"UNLOAD", u"NOUNLOAD",
};

void option(TsqlTokenCursor& cursor, TsqlVerifyStatement& statement)
{
    if (cursor.takeWord(u"CHECKSUM")) {
        statement.checksum = true;
        return;
    }
    if (cursor.takeWord(u"NO_CHECKSUM")) {
        statement.noChecksum = true;
        return;
    }
    for (std::u16string_view plain : kPlainOptions)
        if (cursor.takeWord(plain))
            return;
    cursor.fail();
}

} // namespace

TsqlVerifyStatement TsqlVerifyReader::parse(std::u16string_view batch, bool quotedIdentifier)
{
    TsqlTokenCursor cursor(TsqlLexer::tokenize(batch, quotedIdentifier));
    TsqlVerifyStatement statement = read(cursor);
    cursor.expectEndOfBatch();
    return statement;
}

TsqlVerifyStatement TsqlVerifyReader::read(TsqlTokenCursor& cursor)
{
    TsqlVerifyStatement statement;
    cursor.expectWord(u"RESTORE");
    cursor.expectWord(u"VERIFYONLY");
    cursor.expectWord(u"FROM");
    cursor.expectWord(u"DISK");
    cursor.expectSymbol(u"=");
    statement.path = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
    cursor.withOptions([&] { option(cursor, statement); });
    return statement;
}

} // namespace quorvane::test
