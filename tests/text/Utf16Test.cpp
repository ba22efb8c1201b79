#include "text/Utf16.h"

#include <gtest/gtest.h>

#include <string>

using quorvane::utf16FromUtf8;
using quorvane::utf8FromUtf16;

namespace {

struct Conversion {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

void PrintTo(const Conversion& c, std::ostream* out) { *out << c.name; }

// Pairs that convert into each other both ways.
const Conversion kBothWays[] = {
    {"Empty", "", u""},
    {"Ascii", "D:\\Backup\\a.bak", u"D:\\Backup\\a.bak"},
    {"Latin", "Produzione \xC3\xA8", u"Produzione \u00E8"},
    {"ThreeBytes", "\xE2\x82\xAC", u"\u20AC"},
    {"OutsideTheBasicPlane", "\xF0\x9F\x98\x80", u"\U0001F600"},
    // A lone surrogate keeps itself, in UTF-8 in its three-byte form, so that
    // a file name keeps naming its file and the checks can refuse it.
    {"LoneHighSurrogate",
     "a\xED\xA0\x80"
     "b",
     std::u16string{u'a', char16_t(0xD800), u'b'}},
    {"LoneLowSurrogateAtTheEnd", "a\xED\xBF\xBF", std::u16string{u'a', char16_t(0xDFFF)}},
};

class BothWays : public testing::TestWithParam<Conversion> {};

TEST_P(BothWays, ConvertIntoEachOther)
{
    EXPECT_EQ(utf16FromUtf8(GetParam().utf8), GetParam().utf16);
    EXPECT_EQ(utf8FromUtf16(GetParam().utf16), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Texts, BothWays, testing::ValuesIn(kBothWays),
                         [](const testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

TEST(Utf16, BytesThatStartNoSequenceBecomeOneReplacementCharacterEach)
{
    EXPECT_EQ(utf16FromUtf8("a\xFF"
                            "b\xC3"),
              (std::u16string{u'a', u'\uFFFD', u'b', u'\uFFFD'}));
    // An overlong form is not read as the character it spells.
    EXPECT_EQ(utf16FromUtf8("\xC0\xAF"), (std::u16string{u'\uFFFD', u'\uFFFD'}));
}

} // namespace
