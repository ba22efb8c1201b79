#include "Ucs2Text.h"

#include <gtest/gtest.h>

namespace quorvane::test {
namespace {

class Ucs2RoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(Ucs2RoundTrip, ComesBackUnchanged)
{
    const std::string& text = GetParam();
    EXPECT_EQ(ucs2ToUtf8(utf8ToUcs2(text)), text);
    EXPECT_EQ(ucs2ToUtf8(ucs2FromBytes(ucs2ToBytes(utf8ToUcs2(text)))), text);
}

INSTANTIATE_TEST_SUITE_P(Texts, Ucs2RoundTrip,
                         ::testing::Values(std::string(), std::string("BACKUP"), std::string("Città è"),
                                           std::string("日本語"), std::string("𝄞 clef"), std::string("nul\0in", 6)));

TEST(Ucs2Text, EncodesLittleEndianWithSurrogatePairs)
{
    EXPECT_EQ(ucs2ToBytes(utf8ToUcs2("A\xC3\xA8")), std::string("A\0\xE8\0", 4));
    EXPECT_EQ(utf8ToUcs2("\xF0\x9D\x84\x9E"), std::u16string(u"\xD834\xDD1E"));
}

TEST(Ucs2Text, ReplacesUnpairedSurrogates)
{
    EXPECT_EQ(ucs2ToUtf8(std::u16string(u"a\xD834z")), "a\xEF\xBF\xBDz");
    EXPECT_EQ(ucs2ToUtf8(std::u16string(1, char16_t(0xDD1E))), "\xEF\xBF\xBD");
}

class MalformedUtf8 : public ::testing::TestWithParam<std::string> {};

TEST_P(MalformedUtf8, IsRejected) { EXPECT_THROW(utf8ToUcs2(GetParam()), std::invalid_argument); }

INSTANTIATE_TEST_SUITE_P(Bytes, MalformedUtf8,
                         ::testing::Values(std::string("\xC3"), std::string("\xC0\xAF"), std::string("\xED\xA0\x80"),
                                           std::string("\xF4\x90\x80\x80"), std::string("\x80"),
                                           std::string("a\xE2\x82")));

TEST(Ucs2Text, RejectsAnOddNumberOfBytes) { EXPECT_THROW(ucs2FromBytes(std::string("abc")), std::invalid_argument); }

} // namespace
} // namespace quorvane::test
