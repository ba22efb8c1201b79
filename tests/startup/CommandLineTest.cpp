#include "startup/CommandLine.h"
#include "startup/ExitStatus.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

using quorvane::argumentsFromArgv;
using quorvane::programArguments;
using quorvane::splitWindowsCommandLine;

namespace {

struct SplitCase {
    const char* name;
    std::u16string line;
    std::vector<std::string> words;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const SplitCase& c, std::ostream* out) { *out << c.name; }

using Words = std::vector<std::string>;

} // namespace

class WindowsCommandLine : public testing::TestWithParam<SplitCase> {};

TEST_P(WindowsCommandLine, SplitsIntoWords) { EXPECT_EQ(splitWindowsCommandLine(GetParam().line), GetParam().words); }

// Escapes are split (u"\x01" u"d") where a following letter would extend them.
INSTANTIATE_TEST_SUITE_P(
    Cases, WindowsCommandLine,
    testing::Values(
        SplitCase{"Plain", u"quorvane.exe /u Sede", Words{"quorvane.exe", "/u", "Sede"}},
        SplitCase{"EmptyLine", u"", Words{}}, SplitCase{"AllBlank", u"  \t \r\n ", Words{}},
        SplitCase{"BlanksAroundAndBetween", u"   prog   a    b   ", Words{"prog", "a", "b"}},
        SplitCase{"ControlCharactersSeparate",
                  u"prog\ta\nb\r\nc\x01"
                  u"d\x1F"
                  u"e",
                  Words{"prog", "a", "b", "c", "d", "e"}},
        SplitCase{"DeleteAndNoBreakSpaceDoNot",
                  u"prog a\x7F"
                  u"b c\u00A0d",
                  Words{"prog",
                        "a\x7F"
                        "b",
                        "c\xC2\xA0"
                        "d"}},
        SplitCase{"QuotingInsideAWord", u"prog ab\"c d\"e", Words{"prog", "abc de"}},
        SplitCase{"QuotedBlanksAndControls", u"prog \"a\tb\nc  d\"", Words{"prog", "a\tb\nc  d"}},
        SplitCase{"QuotedProgram", u"\"C:\\Program Files\\Q\\q.exe\" /u", Words{"C:\\Program Files\\Q\\q.exe", "/u"}},
        SplitCase{"PairAloneIsEmptyArgument", u"prog \"\" x", Words{"prog", "", "x"}},
        SplitCase{"PairAtTheEnd", u"prog x \"\"", Words{"prog", "x", ""}},
        SplitCase{"PairInsideAWordIsDropped", u"prog a\"\"b", Words{"prog", "ab"}},
        SplitCase{"PairDoesNotEndQuoting", u"prog \"a\"\"b c\"", Words{"prog", "ab c"}},
        SplitCase{"PairDoesNotStartQuoting", u"prog a\"\"b c", Words{"prog", "ab", "c"}},
        SplitCase{"PairThenQuote", u"prog \"\"\"a b", Words{"prog", "a b"}},
        SplitCase{"TwoPairs", u"prog \"\"\"\" x", Words{"prog", "", "x"}},
        SplitCase{"UnterminatedQuote", u"prog \"a b", Words{"prog", "a b"}},
        SplitCase{"LoneQuoteAtTheEnd", u"prog \"", Words{"prog", ""}},
        SplitCase{"BackslashBeforeClosingQuote", u"prog \"C:\\dir\\\" next", Words{"prog", "C:\\dir\\", "next"}},
        SplitCase{"BackslashBeforeOpeningQuote", u"prog a\\\"b c\"", Words{"prog", "a\\b c"}},
        SplitCase{"DoubleBackslashes", u"prog \\\\server\\share", Words{"prog", "\\\\server\\share"}},
        SplitCase{"NonAscii", u"prog Citt\u00E0 \u03A9\u20AC", Words{"prog", "Citt\xC3\xA0", "\xCE\xA9\xE2\x82\xAC"}},
        SplitCase{"SurrogatePair", u"prog \U0001F511", Words{"prog", "\xF0\x9F\x94\x91"}},
        SplitCase{"LoneSurrogates",
                  u"prog a\xD800"
                  u"b \xDC00",
                  Words{"prog",
                        "a\xED\xA0\x80"
                        "b",
                        "\xED\xB0\x80"}},
        SplitCase{"ReversedSurrogates", u"prog \xDC00\xD800", Words{"prog", "\xED\xB0\x80\xED\xA0\x80"}}),
    [](const testing::TestParamInfo<SplitCase>& testCase) { return std::string(testCase.param.name); });

TEST(CommandLine, ArgumentsFromArgvLeaveOutTheProgram)
{
    char program[] = "quorvane";
    char spaced[] = "a b";
    char empty[] = "";
    char* argv[] = {program, spaced, empty, nullptr};

    EXPECT_EQ(argumentsFromArgv(3, argv), (Words{"a b", ""}));
    EXPECT_EQ(argumentsFromArgv(1, argv), Words{});
#ifndef _WIN32
    EXPECT_EQ(programArguments(3, argv), (Words{"a b", ""}));
#endif
}

// "--help" and "--version" answer only alone: with one argument the window
// would otherwise open, with three the first is a description like any other.
TEST(CommandLine, RunKindFollowsTheArguments)
{
    using quorvane::RunKind;
    const std::vector<std::pair<Words, RunKind>> cases = {
        {{}, RunKind::Interactive},
        {{"--help"}, RunKind::Help},
        {{"--version"}, RunKind::Version},
        {{"-h"}, RunKind::Interactive},
        {{"--HELP"}, RunKind::Interactive},
        {{"--help", "x"}, RunKind::Interactive},
        {{"--version", "--help"}, RunKind::Interactive},
        {{"a", "b"}, RunKind::Interactive},
        {{"--help", "master", "x.bak"}, RunKind::Unattended},
        {{"Sede", "master", "x.bak", "--version"}, RunKind::Unattended},
    };
    for (const auto& [words, kind] : cases) {
        std::string label;
        for (const auto& w : words)
            label += w + " ";
        EXPECT_EQ(quorvane::runKindOf(words), kind) << label;
    }
}

TEST(CommandLine, HelpNamesTheUsageAndEveryExitStatus)
{
    const std::string help = quorvane::programHelp();
    EXPECT_EQ(help.rfind("Usage:\n", 0), 0u);
    EXPECT_NE(help.find("quorvane DESCRIPTION DATABASE FILE"), std::string::npos);
    for (const char* option : {"--type", "--full-if-needed", "--verify", "--copy-only", "--compress", "--keep-days",
                               "--all-databases", "{database}", "{type}", "{date}", "{time}"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
    // Each status on a line of its own, its number in a column two wide.
    for (int status = 0; status <= static_cast<int>(quorvane::ExitStatus::CheckFailed); ++status) {
        const std::string number = std::to_string(status);
        EXPECT_NE(help.find("\n  " + number + std::string(3 - number.size(), ' ')), std::string::npos) << status;
    }
}
