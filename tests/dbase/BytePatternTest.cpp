// The byte patterns an index search looks for: the least member at or after
// any string, against every member listed one by one.

#include "dbase/BytePattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

using ByteClass = BytePattern::ByteClass;

ByteClass classOf(const std::string& bytes)
{
    ByteClass c;
    for (char b : bytes)
        c.add(static_cast<unsigned char>(b));
    return c;
}

std::vector<ByteClass> classes(const std::vector<std::string>& each)
{
    std::vector<ByteClass> out;
    for (const auto& bytes : each)
        out.push_back(classOf(bytes));
    return out;
}

// Every string of `length` bytes over `alphabet`.
std::vector<std::string> allStrings(const std::string& alphabet, std::size_t length)
{
    std::vector<std::string> out{""};
    for (std::size_t i = 0; i < length; ++i) {
        std::vector<std::string> longer;
        for (const auto& s : out)
            for (char c : alphabet)
                longer.push_back(s + c);
        out = std::move(longer);
    }
    return out;
}

// Unsigned byte order, as index keys compare.
bool before(const std::string& a, const std::string& b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
}

} // namespace

TEST(BytePattern, TheLeastMemberFromAnyStringIsTheOneListingThemAllGives)
{
    // Bytes on both sides of every class's, 0xFF and blanks among them.
    const std::string alphabet = std::string("\x00 AaBb\x7f\xc3\xff", 9);
    BytePattern p(3);
    p.add(classes({"Aa", "b"}));
    p.add(classes({"\xc3", "\xff\x7f", " b"}));
    p.add(classes({"B"}));
    p.add(classes({"", "a"})); // an empty class adds nothing
    p.add(classes({"a", "a", "a", "a"})); // longer than the pattern: nothing
    std::set<std::string, decltype(&before)> members(&before);
    for (const auto& s : allStrings(alphabet, 3))
        if (p.admits(s))
            members.insert(s);
    // Blanks fill each form to the pattern's length.
    EXPECT_EQ(std::vector<std::string>(members.begin(), members.end()),
              (std::vector<std::string>{"Ab ", "B  ", "ab ", "\xc3\x7f ",
                                        "\xc3\x7f"
                                        "b",
                                        "\xc3\xff ",
                                        "\xc3\xff"
                                        "b"}));
    EXPECT_EQ(p.least(), *members.begin());
    for (const auto& from : allStrings(alphabet, 3)) {
        auto expected = std::find_if(members.begin(), members.end(), [&](const auto& m) { return !before(m, from); });
        const std::optional<std::string> least = p.leastFrom(from);
        if (expected == members.end())
            EXPECT_FALSE(least) << from;
        else
            EXPECT_EQ(least, *expected) << from;
    }
}

TEST(BytePattern, MappedAsKeysItIsCutOrPaddedWithBlanksAndEachByteMapped)
{
    BytePattern values(3);
    values.add(classes({"aB", "c"}));
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    const BytePattern cut = values.mapped(1, upper);
    EXPECT_TRUE(cut.admits("A"));
    EXPECT_TRUE(cut.admits("B"));
    EXPECT_FALSE(cut.admits("a"));
    const BytePattern padded = values.mapped(5, upper);
    EXPECT_TRUE(padded.admits("BC   "));
    EXPECT_FALSE(padded.admits("BC  x"));
    EXPECT_FALSE(padded.admits("BC "));
    EXPECT_TRUE(BytePattern(2).empty());
    EXPECT_FALSE(BytePattern(2).least());
}
