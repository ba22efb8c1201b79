#include "text/AsciiCase.h"

#include <gtest/gtest.h>

using quorvane::inAsciiCapitals;
using quorvane::sameIgnoringAsciiCase;

namespace {

TEST(AsciiCase, ComparesAndCapitalisesAsciiLettersAlone)
{
    EXPECT_TRUE(sameIgnoringAsciiCase("descr", "DESCR"));
    EXPECT_TRUE(sameIgnoringAsciiCase("TempDB", "tempdb"));
    EXPECT_FALSE(sameIgnoringAsciiCase("descr", "DESC"));
    EXPECT_FALSE(sameIgnoringAsciiCase("descr", "DESCX"));
    // Bytes past ASCII are compared as they are: no code page is assumed.
    EXPECT_FALSE(sameIgnoringAsciiCase("\xE9", "\xC9"));
    EXPECT_EQ(inAsciiCapitals("descr_1 \xE9"), "DESCR_1 \xE9");
}

} // namespace
