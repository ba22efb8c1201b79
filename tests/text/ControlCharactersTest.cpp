#include "text/ControlCharacters.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using quorvane::escapeControlCharacters;
using quorvane::firstControlCharacter;
using quorvane::firstLookAlikeCharacter;

namespace {

struct ControlCase {
    const char* name;
    std::string text;
    std::optional<char32_t> first; // the first control character found
    std::string escaped; // as a line of show prints it
};

void PrintTo(const ControlCase& c, std::ostream* out) { *out << c.name; }

class ControlCharacters : public testing::TestWithParam<ControlCase> {};

TEST_P(ControlCharacters, AreFoundAndShownEscaped)
{
    EXPECT_EQ(firstControlCharacter(GetParam().text), GetParam().first);
    EXPECT_EQ(escapeControlCharacters(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlCharacters,
    testing::Values(
        // Nothing to find: printable text of any script, a backslash (left
        // as it is, so that a host with an instance reads as typed).
        ControlCase{"Plain", "Sede \"Roma\" [2]; --", std::nullopt, "Sede \"Roma\" [2]; --"},
        ControlCase{"Accented", "Citt\xC3\xA0 \xCE\xA9\xE2\x82\xAC \xF0\x9F\x94\x91", std::nullopt,
                    "Citt\xC3\xA0 \xCE\xA9\xE2\x82\xAC \xF0\x9F\x94\x91"},
        // Marks that only join or direct one letter are no control
        // characters, but show as nothing: escaped, so that the name does
        // not read as another one.
        ControlCase{"ZeroWidthJoinerAndLeftToRightMark", "a\xE2\x80\x8D\xE2\x80\x8E", std::nullopt, "a\\u200d\\u200e"},
        ControlCase{"Backslash", "srv1\\SQLEXPRESS", std::nullopt, "srv1\\SQLEXPRESS"},
        // C0, DEL and C1.
        ControlCase{"Tab", "a\tb", U'\t', "a\\tb"}, ControlCase{"LineFeedAndReturn", "a\r\nb", U'\r', "a\\r\\nb"},
        ControlCase{"Nul", std::string("a\0b", 3), U'\0', "a\\x00b"},
        ControlCase{"EscapeSequence", "\x1b[2J", U'\x1b', "\\x1b[2J"},
        ControlCase{"Delete", "a\x7f", U'\x7f', "a\\x7f"},
        ControlCase{"NextLine", "a\xC2\x85", char32_t(0x85), "a\\u0085"},
        ControlCase{"ControlSequenceIntroducer",
                    "\xC2\x9B"
                    "2J",
                    char32_t(0x9B), "\\u009b2J"},
        // Bidirectional controls, each end of both ranges.
        ControlCase{"LeftToRightEmbedding", "a\xE2\x80\xAA", char32_t(0x202A), "a\\u202a"},
        ControlCase{"RightToLeftOverride", "exe.\xE2\x80\xAEtxt", char32_t(0x202E), "exe.\\u202etxt"},
        ControlCase{"LeftToRightIsolate", "\xE2\x81\xA6x", char32_t(0x2066), "\\u2066x"},
        ControlCase{"PopDirectionalIsolate", "x\xE2\x81\xA9", char32_t(0x2069), "x\\u2069"},
        ControlCase{"NextToTheRanges", "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA", char32_t(0x2029),
                    "\\u2029\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        // Line and paragraph separators.
        ControlCase{"LineSeparator",
                    "a\xE2\x80\xA8"
                    "b",
                    char32_t(0x2028), "a\\u2028b"},
        // Lone surrogates, as CESU-8 and WTF-8 write them.
        ControlCase{"HighSurrogate", "a\xED\xA0\x80", char32_t(0xD800), "a\\ud800"},
        ControlCase{"LowSurrogate", "\xED\xBF\xBFz", char32_t(0xDFFF), "\\udfffz"},
        // A byte that is not UTF-8 is no character: not found as one (the
        // UTF-8 check refuses it), but never shown raw either.
        ControlCase{"Latin1Byte", "Citt\xE0", std::nullopt, "Citt\\xe0"},
        ControlCase{"EightBitControlByte",
                    "a\x9b"
                    "2J",
                    std::nullopt, "a\\x9b2J"},
        // The first one is the one named.
        ControlCase{"SeveralKinds", "a\xE2\x80\xAE\tb\n", char32_t(0x202E), "a\\u202e\\tb\\n"}),
    [](const testing::TestParamInfo<ControlCase>& info) { return std::string(info.param.name); });

// Each character that shows as nothing is found and shown escaped; its
// neighbours are ordinary characters, left as they are.
TEST(LookAlikeCharacters, AreFoundAndShownEscapedTheirNeighboursNot)
{
    struct LookAlike {
        std::string character;
        char32_t point;
        std::string escaped;
    };
    const std::vector<LookAlike> lookAlikes = {{"\xE2\x80\x8B", 0x200B, "\\u200b"}, {"\xE2\x80\x8C", 0x200C, "\\u200c"},
                                               {"\xE2\x80\x8D", 0x200D, "\\u200d"}, {"\xE2\x80\x8E", 0x200E, "\\u200e"},
                                               {"\xE2\x80\x8F", 0x200F, "\\u200f"}, {"\xD8\x9C", 0x061C, "\\u061c"},
                                               {"\xEF\xBB\xBF", 0xFEFF, "\\ufeff"}};
    for (const LookAlike& c : lookAlikes) {
        const std::string name = "Vend" + c.character + "ite";
        EXPECT_EQ(firstLookAlikeCharacter(name), c.point) << c.escaped;
        EXPECT_EQ(firstControlCharacter(name), std::nullopt) << c.escaped;
        EXPECT_EQ(escapeControlCharacters(name), "Vend" + c.escaped + "ite");
    }
    // U+200A, U+2010, U+061B, U+061D, U+FEFE, U+FF00.
    for (const std::string neighbour :
         {"\xE2\x80\x8A", "\xE2\x80\x90", "\xD8\x9B", "\xD8\x9D", "\xEF\xBB\xBE", "\xEF\xBC\x80"}) {
        EXPECT_EQ(firstLookAlikeCharacter("a" + neighbour), std::nullopt);
        EXPECT_EQ(escapeControlCharacters("a" + neighbour), "a" + neighbour);
    }
    EXPECT_EQ(firstLookAlikeCharacter("a\xE2\x80\xAE\xEF\xBB\xBF"), char32_t(0xFEFF));
}

} // namespace
