#include "TsqlBackupReader.h"

#include "TsqlLexer.h"
#include "TsqlReservedWords.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

// WITH options that stand alone.
constexpr std::u16string_view kFlagOptions[] = {
    u"FORMAT",
    u"NOFORMAT",
    u"INIT",
    u"NOINIT",
    u"SKIP",
    u"NOSKIP",
    u"COPY_ONLY",
    u"CHECKSUM",
    u"NO_CHECKSUM",
    u"COMPRESSION",
    u"NO_COMPRESSION",
    u"STOP_ON_ERROR",
    u"CONTINUE_AFTER_ERROR",
    u"REWIND",
    u"NOREWIND",
    u"UNLOAD",
    u"NOUNLOAD",
};
// WITH options that take "= <string>".
constexpr std::u16string_view kTextOptions[] = {u"NAME", u"DESCRIPTION", u"MEDIANAME", u"MEDIADESCRIPTION"};

bool isOneOf(std::u16string_view word, const auto& list)
{
    for (auto entry : list)
        if (entry == word)
            return true;
    return false;
}

std::string databaseName(TsqlTokenCursor& cursor)
{
    const TsqlToken& token = cursor.peek();
    bool plainName = token.kind == TsqlToken::Kind::Word && !isTsqlReservedWord(token.upper());
    if (!plainName && token.kind != TsqlToken::Kind::QuotedIdentifier)
        cursor.fail();
    return ucs2ToUtf8(cursor.take().text);
}

// The percent step of STATS [= n]: SQL Server takes 10 when none is given.
int statsPercent(TsqlTokenCursor& cursor)
{
    if (!cursor.takeSymbol(u"="))
        return 10;
    const std::string digits = ucs2ToUtf8(cursor.expect(TsqlToken::Kind::Number).text);
    const bool small = !digits.empty() && digits.size() <= 3;
    const int percent = small ? std::stoi(digits) : 0;
    if (percent < 1 || percent > 100)
        cursor.fail();
    return percent;
}

std::string option(TsqlTokenCursor& cursor, TsqlBackupStatement& statement)
{
    if (cursor.peek().kind != TsqlToken::Kind::Word)
        cursor.fail();
    std::u16string name = cursor.peek().upper();
    if (isOneOf(name, kFlagOptions)) {
        cursor.take();
    } else if (isOneOf(name, kTextOptions)) {
        cursor.take();
        cursor.expectSymbol(u"=");
        cursor.expect(TsqlToken::Kind::String);
    } else if (name == u"STATS") {
        cursor.take();
        statement.statsPercent = statsPercent(cursor);
    } else {
        cursor.fail();
    }
    return ucs2ToUtf8(name);
}

// Characters of code page 1252 beyond Latin-1's, which it puts at 0x80-0x9F.
constexpr std::u16string_view kCp1252Extras =
    u"\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D"
    u"\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";

// A '...' literal is varchar: SQL Server converts it to the code page of the
// database's collation (here the default Latin1_General, code page 1252), and
// each character that code page lacks becomes "?" (a character outside the
// BMP, two UTF-16 units, becomes "??"). N'...' keeps every character.
std::u16string asLiteralValue(const TsqlToken& literal)
{
    if (literal.national)
        return literal.text;
    std::u16string out = literal.text;
    for (char16_t& c : out) {
        bool inCodePage = c < 0x80 || (c >= 0xA0 && c <= 0xFF) || kCp1252Extras.find(c) != std::u16string_view::npos;
        if (!inCodePage)
            c = u'?';
    }
    return out;
}

void readOptions(TsqlTokenCursor& cursor, TsqlBackupStatement& statement)
{
    if (!cursor.takeWord(u"WITH"))
        return;
    do {
        statement.options.push_back(option(cursor, statement));
    } while (cursor.takeSymbol(u","));
}

} // namespace

TsqlBackupStatement TsqlBackupReader::parse(std::u16string_view batch, bool quotedIdentifier)
{
    TsqlTokenCursor cursor(TsqlLexer::tokenize(batch, quotedIdentifier));
    TsqlBackupStatement statement;
    cursor.expectWord(u"BACKUP");
    cursor.expectWord(u"DATABASE");
    statement.database = databaseName(cursor);
    cursor.expectWord(u"TO");
    cursor.expectWord(u"DISK");
    cursor.expectSymbol(u"=");
    statement.path = ucs2ToUtf8(asLiteralValue(cursor.expect(TsqlToken::Kind::String)));
    readOptions(cursor, statement);
    cursor.takeSymbol(u";");
    if (!cursor.atEnd())
        cursor.fail();
    return statement;
}

TsqlBackupStatement TsqlBackupReader::parse(std::string_view utf8Batch, bool quotedIdentifier)
{
    return parse(std::u16string_view(utf8ToUcs2(utf8Batch)), quotedIdentifier);
}

} // namespace quorvane::test
