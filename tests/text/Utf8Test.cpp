#include "text/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvane::appendUtf8;
using quorvane::readUtf8;
using quorvane::Utf8CodePoint;

namespace {

struct Read {
    char32_t value;
    std::size_t length;
    bool wellFormed;
    bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* out)
{
    *out << "U+" << std::hex << static_cast<unsigned>(r.value) << std::dec << " in " << r.length
         << (r.wellFormed ? "" : " (not well-formed)");
}

// Every code point of `text` as readUtf8 reads it, one after another.
std::vector<Read> readAll(std::string_view text)
{
    std::vector<Read> points;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8CodePoint p = readUtf8(text, at);
        points.push_back({p.value, p.length, p.wellFormed});
        at += p.length;
    }
    return points;
}

struct ReadCase {
    const char* name;
    std::string text;
    std::vector<Read> points;
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

class Utf8Reading : public testing::TestWithParam<ReadCase> {};

TEST_P(Utf8Reading, ReadsEachCodePointOrByte) { EXPECT_EQ(readAll(GetParam().text), GetParam().points); }

INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Reading,
    testing::Values(
        ReadCase{"Ascii", "a\t", {{U'a', 1, true}, {U'\t', 1, true}}},
        ReadCase{"Nul", std::string("\0", 1), {{0, 1, true}}},
        ReadCase{"EachLength",
                 "\xC3\xA0\xE2\x80\xAE\xF0\x9F\x94\x91",
                 {{0xE0, 2, true}, {0x202E, 3, true}, {0x1F511, 4, true}}},
        ReadCase{"Limits",
                 "\xC2\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF",
                 {{0x80, 2, true}, {0xD7FF, 3, true}, {0x10FFFF, 4, true}}},
        // Written in three bytes, a surrogate is read as itself, so checks
        // can name it; a pair of them (CESU-8) stays two.
        ReadCase{"LoneSurrogate", "a\xED\xA0\x80", {{U'a', 1, true}, {0xD800, 3, false}}},
        ReadCase{"SurrogatePairInCesu8", "\xED\xA0\xBD\xED\xB4\x91", {{0xD83D, 3, false}, {0xDD11, 3, false}}},
        // Anything else ill-formed is its first byte alone, and reading goes on.
        ReadCase{"OverlongSlash", "\xC0\xAF", {{0xC0, 1, false}, {0xAF, 1, false}}},
        ReadCase{
            "Latin1",
            "Citt\xE0!",
            {{U'C', 1, true}, {U'i', 1, true}, {U't', 1, true}, {U't', 1, true}, {0xE0, 1, false}, {U'!', 1, true}}},
        ReadCase{"CutAtTheEnd", "\xE2\x80", {{0xE2, 1, false}, {0x80, 1, false}}},
        ReadCase{"CutSurrogate", "\xED\xA0", {{0xED, 1, false}, {0xA0, 1, false}}},
        ReadCase{"PastTheLastCodePoint",
                 "\xF4\x90\x80\x80",
                 {{0xF4, 1, false}, {0x90, 1, false}, {0x80, 1, false}, {0x80, 1, false}}}),
    [](const testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

TEST(Utf8, AppendWritesWhatReadingGivesBack)
{
    for (const char32_t point : {U'\0', U'a', char32_t(0x7F), char32_t(0x80), char32_t(0x7FF), char32_t(0x800),
                                 char32_t(0xFFFF), char32_t(0x10000), char32_t(0x10FFFF)}) {
        std::string text;
        appendUtf8(text, point);
        EXPECT_EQ(readAll(text), (std::vector<Read>{{point, text.size(), true}})) << static_cast<unsigned>(point);
    }
}

TEST(Utf8, AppendKeepsALoneSurrogateWhereChecksFindIt)
{
    std::string text;
    appendUtf8(text, 0xDC00);
    EXPECT_EQ(text, "\xED\xB0\x80");
    EXPECT_FALSE(quorvane::isValidUtf8(text));
    EXPECT_EQ(readAll(text), (std::vector<Read>{{0xDC00, 3, false}}));
}

} // namespace
