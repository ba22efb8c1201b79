#include "TsqlBackupReader.h"

#include "TsqlLexer.h"
#include "TsqlStringLiteral.h"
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
    u"DIFFERENTIAL",
    u"NORECOVERY",
    u"NO_TRUNCATE",
    u"METADATA_ONLY",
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
    TsqlBackupStatement statement = read(cursor);
    cursor.expectEndOfBatch();
    return statement;
}

TsqlBackupStatement TsqlBackupReader::read(TsqlTokenCursor& cursor)
{
    TsqlBackupStatement statement;
    cursor.expectWord(u"BACKUP");
    statement.log = cursor.takeWord(u"LOG");
    if (!statement.log)
        cursor.expectWord(u"DATABASE");
    statement.database = cursor.expectName();
    cursor.expectWord(u"TO");
    statement.virtualDevice = cursor.takeWord(u"VIRTUAL_DEVICE");
    if (!statement.virtualDevice)
        cursor.expectWord(u"DISK");
    cursor.expectSymbol(u"=");
    statement.path = TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
    readOptions(cursor, statement);
    return statement;
}

TsqlBackupStatement TsqlBackupReader::parse(std::string_view utf8Batch, bool quotedIdentifier)
{
    return parse(std::u16string_view(utf8ToUcs2(utf8Batch)), quotedIdentifier);
}

} // namespace quorvane::test
