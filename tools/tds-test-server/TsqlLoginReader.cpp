#include "TsqlLoginReader.h"

#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

void onOrOff(TsqlTokenCursor& cursor)
{
    cursor.expectSymbol(u"=");
    if (!cursor.takeWord(u"ON"))
        cursor.expectWord(u"OFF");
}

void option(TsqlTokenCursor& cursor, TsqlLoginChange& change)
{
    if (cursor.takeWord(u"PASSWORD")) {
        cursor.expectSymbol(u"=");
        change.password = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
        change.mustChange = cursor.takeWord(u"MUST_CHANGE");
    } else if (cursor.takeWord(u"DEFAULT_DATABASE")) {
        cursor.expectSymbol(u"=");
        change.defaultDatabase = cursor.expectName();
    } else if (cursor.takeWord(u"DEFAULT_LANGUAGE")) {
        cursor.expectSymbol(u"=");
        change.defaultLanguage = cursor.expectName();
    } else if (cursor.takeWord(u"CHECK_EXPIRATION") || cursor.takeWord(u"CHECK_POLICY")) {
        onOrOff(cursor);
    } else {
        cursor.fail();
    }
}

} // namespace

TsqlLoginChange TsqlLoginReader::read(TsqlTokenCursor& cursor)
{
    TsqlLoginChange change;
    change.login = cursor.expectName();
    cursor.expectWord(u"WITH");
    do {
        option(cursor, change);
    } while (cursor.takeSymbol(u","));
    return change;
}

} // namespace quorvane::test
