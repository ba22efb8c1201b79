#include "dbase/TextCodec.h"
#include "errors/DatabaseError.h"
#include "text/Utf8.h"

#include "Fixtures.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>

using quorvane::DatabaseError;
using quorvane::isValidUtf8;
using quorvane::TextCodec;

namespace {

const std::string replacement = "\xEF\xBF\xBD";

std::string fileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

unsigned littleEndian16(const std::string& bytes, std::size_t at)
{
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned char>(bytes[at + 1]) << 8;
}

} // namespace

// The table a CP1252 program wrote: its header declares driver 0x57 and the
// first record's first column holds "Citt\xE0" padded with blanks.
TEST(TextCodec, ReadsTheCp1252FixtureTable)
{
    const std::string table = fileBytes(quorvane::test::fixtureDir("cp1252") / "list.srv");
    ASSERT_GT(table.size(), 64u);
    const auto driver = static_cast<std::uint8_t>(table[29]);
    ASSERT_EQ(driver, 0x57);
    const std::size_t headerLength = littleEndian16(table, 8);
    const std::size_t firstColumnWidth = static_cast<unsigned char>(table[32 + 16]);
    const std::string firstColumn = table.substr(headerLength + 1, firstColumnWidth); // after the deletion flag

    EXPECT_EQ(TextCodec(driver).decode(firstColumn), "Citt\xC3\xA0");
}

struct DecodeCase {
    const char* name;
    std::uint8_t driver;
    std::string field;
    std::string expected;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const DecodeCase& c, std::ostream* out) { *out << c.name; }

class TextCodecDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(TextCodecDecode, GivesUtf8Text)
{
    const auto& c = GetParam();
    const std::string text = TextCodec(c.driver).decode(c.field);
    EXPECT_EQ(text, c.expected);
    EXPECT_TRUE(isValidUtf8(text));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecDecode,
    testing::Values(DecodeCase{"Cp1252Driver03", 0x03, "Citt\xE0  ", "Citt\xC3\xA0"},
                    DecodeCase{"Cp1252DriverAnsi", 0x57, "Citt\xE0", "Citt\xC3\xA0"},
                    DecodeCase{"NoDriverReadsCp1252", 0x00, "Citt\xE0", "Citt\xC3\xA0"},
                    DecodeCase{"UnknownDriverReadsCp1252", 0xEE, "Citt\xE0", "Citt\xC3\xA0"},
                    DecodeCase{"Cp437", 0x01, "\x82t\x82 \x9B", "\xC3\xA9t\xC3\xA9 \xC2\xA2"},
                    DecodeCase{"Cp850", 0x02, "\x9B\xD5", "\xC3\xB8\xC4\xB1"},
                    DecodeCase{"Cp852", 0x64, "\xA5", "\xC4\x85"}, DecodeCase{"Cp866", 0x65, "\x80", "\xD0\x90"},
                    DecodeCase{"Cp866Esri", 0x26, "\x80", "\xD0\x90"},
                    DecodeCase{"Cp850Esri", 0x37, "\x9B", "\xC3\xB8"}, DecodeCase{"Cp1250", 0xC8, "\x8A", "\xC5\xA0"},
                    DecodeCase{"Cp1251", 0xC9, "\xC0", "\xD0\x90"},
                    DecodeCase{"Cp932", 0x7B, "\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC"},
                    // UTF-8 stays as it is whatever the header declares.
                    DecodeCase{"Utf8UnderCp437", 0x01, "Citt\xC3\xA0   ", "Citt\xC3\xA0"},
                    DecodeCase{"Utf8UnderAnsi", 0x57, "\xE2\x82\xAC 5", "\xE2\x82\xAC 5"},
                    DecodeCase{"LeadingBlanksStay", 0x57, "  ab  ", "  ab"}, DecodeCase{"AllBlanks", 0x57, "     ", ""},
                    DecodeCase{"Empty", 0x57, "", ""},
                    DecodeCase{"OnlyBlanksAreTrimmed", 0x57, std::string("ab\t\0 ", 5), std::string("ab\t\0", 4)},
                    DecodeCase{"TrailingTabStays", 0x57, "ab\t  ", "ab\t"},
                    // Bytes the code page leaves undefined, and a double-byte character
                    // cut off by the column's end.
                    DecodeCase{"UnmappedCp1252Byte", 0x03, "a\x81z", "a" + replacement + "z"},
                    DecodeCase{"TruncatedCp932", 0x7B, "\x93\xFA\x96", "\xE6\x97\xA5" + replacement}),
    [](const testing::TestParamInfo<DecodeCase>& testCase) { return std::string(testCase.param.name); });

// Whatever the driver and whatever the byte, decoding gives UTF-8 and does not
// throw; and every code page the drivers name is one iconv knows.
TEST(TextCodec, DecodesEveryByteUnderEveryDriver)
{
    for (int driver = 0; driver < 256; ++driver) {
        const TextCodec codec(static_cast<std::uint8_t>(driver));
        iconv_t descriptor = iconv_open("UTF-8", codec.codePage());
        EXPECT_NE(descriptor, reinterpret_cast<iconv_t>(-1)) << "driver " << driver << ": " << codec.codePage();
        if (descriptor != reinterpret_cast<iconv_t>(-1))
            iconv_close(descriptor);
        for (int byte = 0; byte < 256; ++byte) {
            const std::string field = {'x', static_cast<char>(byte), 'y'};
            const std::string text = codec.decode(field);
            ASSERT_TRUE(isValidUtf8(text)) << "driver " << driver << " byte " << byte;
            ASSERT_FALSE(text.empty());
        }
    }
}

struct Utf8Case {
    const char* name;
    std::string text;
    bool valid;
};

void PrintTo(const Utf8Case& c, std::ostream* out) { *out << c.name; }

class TextCodecUtf8 : public testing::TestWithParam<Utf8Case> {};

TEST_P(TextCodecUtf8, TellsWellFormedUtf8) { EXPECT_EQ(isValidUtf8(GetParam().text), GetParam().valid); }

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecUtf8,
    testing::Values(
        Utf8Case{"Empty", "", true}, Utf8Case{"Ascii", "Sede 1", true}, Utf8Case{"Nul", std::string("a\0b", 3), true},
        Utf8Case{"FirstTwoByte", "\xC2\x80", true}, Utf8Case{"FirstThreeByte", "\xE0\xA0\x80", true},
        Utf8Case{"LastBeforeSurrogates", "\xED\x9F\xBF", true}, Utf8Case{"FirstAfterSurrogates", "\xEE\x80\x80", true},
        Utf8Case{"FirstFourByte", "\xF0\x90\x80\x80", true}, Utf8Case{"LastCodePoint", "\xF4\x8F\xBF\xBF", true},
        Utf8Case{"OverlongNul", "\xC0\x80", false}, Utf8Case{"OverlongTwoByte", "\xC1\xBF", false},
        Utf8Case{"OverlongThreeByte", "\xE0\x9F\xBF", false}, Utf8Case{"OverlongFourByte", "\xF0\x8F\xBF\xBF", false},
        Utf8Case{"FirstSurrogate", "\xED\xA0\x80", false}, Utf8Case{"LastSurrogate", "\xED\xBF\xBF", false},
        Utf8Case{"PastLastCodePoint", "\xF4\x90\x80\x80", false}, Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false},
        Utf8Case{"ByteFF", "\xFF", false}, Utf8Case{"LoneContinuation", "a\x80", false},
        Utf8Case{"CutTwoByte", "a\xC3", false}, Utf8Case{"CutThreeByte", "\xE2\x82", false},
        Utf8Case{"CutFourByte", "\xF0\x9F\x98", false}, Utf8Case{"BadContinuation", "\xC3(", false},
        Utf8Case{"BadThirdByte", "\xE2\x82(", false}, Utf8Case{"Latin1", "Citt\xE0", false}),
    [](const testing::TestParamInfo<Utf8Case>& testCase) { return std::string(testCase.param.name); });

TEST(TextCodec, EncodesUtf8PaddedWithBlanks)
{
    const TextCodec codec(0x57);
    EXPECT_EQ(codec.encode("Roma", 10, "descr"), "Roma      ");
    EXPECT_EQ(codec.encode("", 3, "descr"), "   ");
    // Exactly full: "à" takes the last two bytes.
    EXPECT_EQ(codec.encode("Citt\xC3\xA0", 6, "descr"), "Citt\xC3\xA0");
    // Written as UTF-8 even under a DOS driver, and read back the same.
    const TextCodec dos(0x01);
    EXPECT_EQ(dos.decode(dos.encode("Citt\xC3\xA0", 50, "descr")), "Citt\xC3\xA0");
}

struct RefusedCase {
    const char* name;
    std::string text;
    std::size_t width;
    std::string message;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class TextCodecRefuses : public testing::TestWithParam<RefusedCase> {};

TEST_P(TextCodecRefuses, NamesTheColumn)
{
    const auto& c = GetParam();
    try {
        TextCodec(0x57).encode(c.text, c.width, "descr");
        FAIL() << "accepted";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), c.message);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextCodecRefuses,
    testing::Values(RefusedCase{"OneByteTooMany", std::string(51, 'x'), 50,
                                "The text for \"descr\" is too long: at most 50 bytes fit."},
                    // Five characters, six bytes: refused rather than cut inside the "à".
                    RefusedCase{"WouldCutACharacter", "Citt\xC3\xA0", 5,
                                "The text for \"descr\" is too long: at most 5 bytes fit."},
                    RefusedCase{"OneByteColumn", "ab", 1, "The text for \"descr\" is too long: at most 1 byte fits."},
                    RefusedCase{"Latin1", "Citt\xE0", 50, "The text for \"descr\" is not valid UTF-8."},
                    RefusedCase{"Surrogate", "\xED\xA0\x80", 50, "The text for \"descr\" is not valid UTF-8."}),
    [](const testing::TestParamInfo<RefusedCase>& testCase) { return std::string(testCase.param.name); });
