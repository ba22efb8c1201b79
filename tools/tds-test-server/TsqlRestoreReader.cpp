#include "TsqlRestoreReader.h"

#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

constexpr std::u16string_view kPlainOptions[] = {
    u"NO_CHECKSUM", u"STOP_ON_ERROR", u"CONTINUE_AFTER_ERROR", u"REWIND", u"NOREWIND", u"UNLOAD", u"NOUNLOAD",
};

std::string text(TsqlTokenCursor& cursor) { return TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String)); }

int number(TsqlTokenCursor& cursor, int least, int most)
{
    const std::string digits = ucs2ToUtf8(cursor.expect(TsqlToken::Kind::Number).text);
    const int value = digits.size() <= 4 ? std::stoi(digits) : 0;
    if (value < least || value > most)
        cursor.fail();
    return value;
}

bool valued(TsqlTokenCursor& cursor, TsqlRestoreStatement& statement)
{
    if (cursor.takeWord(u"FILE")) {
        cursor.expectSymbol(u"=");
        statement.file = number(cursor, 1, 9999);
    } else if (cursor.takeWord(u"MOVE")) {
        std::string logical = text(cursor);
        cursor.expectWord(u"TO");
        statement.moves.emplace_back(std::move(logical), text(cursor));
    } else if (cursor.takeWord(u"STOPAT")) {
        cursor.expectSymbol(u"=");
        statement.stopAt = text(cursor);
    } else if (cursor.takeWord(u"STATS")) {
        statement.statsPercent = cursor.takeSymbol(u"=") ? number(cursor, 1, 100) : 10;
    } else {
        return false;
    }
    return true;
}

void option(TsqlTokenCursor& cursor, TsqlRestoreStatement& statement)
{
    if (valued(cursor, statement))
        return;
    if (cursor.takeWord(u"REPLACE"))
        statement.replace = true;
    else if (cursor.takeWord(u"RECOVERY"))
        statement.recovery = true;
    else if (cursor.takeWord(u"NORECOVERY"))
        statement.recovery = false;
    else if (cursor.takeWord(u"CHECKSUM"))
        statement.checksum = true;
    else {
        for (std::u16string_view plain : kPlainOptions)
            if (cursor.takeWord(plain))
                return;
        cursor.fail();
    }
}

} // namespace

TsqlRestoreStatement TsqlRestoreReader::read(TsqlTokenCursor& cursor)
{
    TsqlRestoreStatement statement;
    cursor.expectWord(u"RESTORE");
    const bool fileList = cursor.takeWord(u"FILELISTONLY");
    if (!fileList) {
        statement.log = cursor.takeWord(u"LOG");
        if (!statement.log)
            cursor.expectWord(u"DATABASE");
        statement.database = cursor.expectName();
    }
    if (fileList || cursor.peek().isWord(u"FROM")) {
        cursor.expectSequence({u"FROM", u"DISK", u"="});
        statement.path = text(cursor);
    }
    cursor.withOptions([&] { option(cursor, statement); });
    return statement;
}

} // namespace quorvane::test
