#include "TsqlBackupReader.h"

#include "TsqlLexer.h"
#include "TsqlReservedWords.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

namespace quorvane::test {
namespace {

// WITH options that stand alone.
constexpr std::u16string_view kFlagOptions[] = {
    u"FORMAT", u"NOFORMAT", u"INIT", u"NOINIT", u"SKIP", u"NOSKIP", u"COPY_ONLY", u"CHECKSUM",
    u"NO_CHECKSUM", u"COMPRESSION", u"NO_COMPRESSION", u"STOP_ON_ERROR", u"CONTINUE_AFTER_ERROR",
    u"REWIND", u"NOREWIND", u"UNLOAD", u"NOUNLOAD",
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

std::string option(TsqlTokenCursor& cursor)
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
        if (cursor.takeSymbol(u"="))
            cursor.expect(TsqlToken::Kind::Number);
    } else {
        cursor.fail();
    }
    return ucs2ToUtf8(name);
}

std::vector<std::string> options(TsqlTokenCursor& cursor)
{
    std::vector<std::string> out;
    if (!cursor.takeWord(u"WITH"))
        return out;
    do {
        out.push_back(option(cursor));
    } while (cursor.takeSymbol(u","));
    return out;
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
    statement.path = ucs2ToUtf8(cursor.expect(TsqlToken::Kind::String).text);
    statement.options = options(cursor);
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
