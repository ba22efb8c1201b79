// fuzz_backup_statement: a database name and a backup path, both arbitrary
// bytes, made into the statement as sent and read back by the test server's
// T-SQL reader (an independent implementation of T-SQL's lexical rules).
//
// Input: a 2-byte little-endian length, the name of that length, the path.
//
// Properties:
//   - read byte for byte (each byte as the character of the same value, so
//     any bytes pass), under QUOTED_IDENTIFIER ON and OFF, the statement is
//     one BACKUP DATABASE of exactly that name to exactly that path WITH
//     FORMAT, and the batch holds that one statement only;
//   - when name and path are UTF-8, reading the statement as UTF-8 (as the
//     server gets it) gives them back exactly; when not, the reader refuses
//     the text as not UTF-8;
//   - DB-Library takes the statement as a C string: when a NUL cuts it short,
//     what is left must be refused, never read as a backup of another
//     database or to another file.
// T-SQL refuses an empty delimited name ([], error 1038), so an empty name
// is only checked to be refused or read back as empty, never as another name.
//
//   - a UTF-8 path with characters outside ASCII travels as N'...': a '...'
//     literal is converted to the code page of the server's collation and
//     loses every character that code page lacks (the regression input
//     path-not-national).
#include "FuzzSupport.h"

#include "server/BackupStatement.h"

#include "TsqlBackupReader.h"
#include "TsqlBatchReader.h"
#include "TsqlLexer.h"
#include "TsqlSyntaxError.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace quorvane::fuzz {
namespace {

using test::TsqlBackupReader;
using test::TsqlBackupStatement;
using test::TsqlBatchReader;
using test::TsqlSyntaxError;
using test::TsqlToken;

struct Case {
    std::string name;
    std::string path;
    std::string sent;
};

std::string describe(const Case& c)
{
    return "name [" + printable(c.name) + "] path [" + printable(c.path) + "] sent [" + printable(c.sent) + "]";
}

// The reader answers UTF-8 of the characters it read; with each byte read as
// the character of the same value, those characters are the bytes again.
std::string asBytes(const std::string& readerText) { return narrowToBytes(utf16FromUtf8(readerText)); }

void expectSame(const Case& c, const TsqlBackupStatement& read, bool utf8, const char* how)
{
    const std::string name = utf8 ? read.database : asBytes(read.database);
    const std::string path = utf8 ? read.path : asBytes(read.path);
    if (name != c.name || path != c.path)
        fail(std::string(how) + ": read back as name [" + printable(name) + "] path [" + printable(path) +
             "]: " + describe(c));
    if (read.options != std::vector<std::string>{"FORMAT"})
        fail(std::string(how) + ": the options are not exactly FORMAT: " + describe(c));
}

// Answers whether the reader took the statement; a refusal must be a syntax
// error, nothing else.
bool tryParse(const Case& c, std::u16string_view text, bool quotedIdentifier, TsqlBackupStatement& read)
{
    try {
        read = TsqlBackupReader::parse(text, quotedIdentifier);
        return true;
    } catch (const TsqlSyntaxError&) {
        return false;
    } catch (const std::exception& e) {
        fail(std::string("the reader failed with ") + e.what() + ": " + describe(c));
    }
}

void checkByteForByte(const Case& c)
{
    const std::u16string text = widenBytes(c.sent);
    for (bool quotedIdentifier : {true, false}) {
        TsqlBackupStatement read;
        const bool taken = tryParse(c, text, quotedIdentifier, read);
        if (c.name.empty()) {
            if (taken && !read.database.empty())
                fail("an empty name read back as another: " + describe(c));
            continue;
        }
        if (!taken)
            fail("the statement is not one BACKUP DATABASE: " + describe(c));
        expectSame(c, read, false, "byte for byte");

        const auto batch = TsqlBatchReader::read(text, quotedIdentifier);
        if (batch.size() != 1 || batch[0]->as<TsqlBackupStatement>() == nullptr)
            fail("the batch is not exactly one BACKUP statement: " + describe(c));
        expectSame(c, *batch[0]->as<TsqlBackupStatement>(), false, "as a batch");
    }
}

void checkAsUtf8(const Case& c)
{
    const bool utf8 = isUtf8(c.name) && isUtf8(c.path);
    try {
        const TsqlBackupStatement read = TsqlBackupReader::parse(std::string_view(c.sent));
        if (!utf8)
            fail("the reader took text that is not UTF-8: " + describe(c));
        if (!c.name.empty())
            expectSame(c, read, true, "as UTF-8");
    } catch (const std::invalid_argument&) {
        if (utf8)
            fail("the reader refused UTF-8 text: " + describe(c));
    } catch (const TsqlSyntaxError&) {
        if (!c.name.empty())
            fail("the UTF-8 statement is not one BACKUP DATABASE: " + describe(c));
    }
}

void checkCutAtNul(const Case& c)
{
    const std::size_t nul = c.sent.find('\0');
    if (nul == std::string::npos)
        return;
    const std::u16string cut = widenBytes(std::string_view(c.sent).substr(0, nul));
    for (bool quotedIdentifier : {true, false}) {
        TsqlBackupStatement read;
        if (tryParse(c, cut, quotedIdentifier, read))
            fail("cut at its NUL the statement still reads as a backup of [" + printable(asBytes(read.database)) +
                 "] to [" + printable(asBytes(read.path)) + "]: " + describe(c));
    }
}

bool hasNonAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return true;
    return false;
}

void checkNationalPath(const Case& c)
{
    // Only UTF-8 reaches the server as text at all (DB-Library converts it).
    if (c.name.empty() || !hasNonAscii(c.path) || !isUtf8(c.sent) || c.sent.find('\0') != std::string::npos)
        return;
    for (const TsqlToken& token : test::TsqlLexer::tokenize(widenBytes(c.sent), true))
        if (token.kind == TsqlToken::Kind::String && !token.national)
            fail("a path outside ASCII is sent as '...', not N'...': " + describe(c));
}

} // namespace
} // namespace quorvane::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    using namespace quorvane::fuzz;
    const TwoParts parts = splitByLengthPrefix(bytesOf(data, size), 2);
    Case c{std::string(parts.first), std::string(parts.second), {}};
    c.sent = quorvane::statementAsSent(quorvane::backupStatementLines(c.name, c.path));

    checkByteForByte(c);
    checkAsUtf8(c);
    checkCutAtNul(c);
    checkNationalPath(c);
    return 0;
}
