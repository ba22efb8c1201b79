// The command line of quorvane-list: options before or after the command.

#include "cli/ListOptions.h"
#include "cli/UsageError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvane::cli::ListOptions;
using quorvane::cli::parseListOptions;
using quorvane::cli::UsageError;

namespace {

using Args = std::vector<std::string>;

// The parts that decide what a command does.
void expectSame(const ListOptions& a, const ListOptions& b, const std::string& label)
{
    EXPECT_EQ(a.command, b.command) << label;
    EXPECT_EQ(a.positional, b.positional) << label;
    EXPECT_EQ(a.values, b.values) << label;
    EXPECT_EQ(a.passwordStdin, b.passwordStdin) << label;
    EXPECT_EQ(a.ifMissing, b.ifMissing) << label;
}

std::string joined(const Args& args)
{
    std::string text;
    for (const auto& a : args)
        text += a + " ";
    return text;
}

} // namespace

TEST(ListOptions, OptionsMayComeBeforeOrAfterTheCommand)
{
    const ListOptions expected = parseListOptions({"add", "--descr", "Sede", "--dir", "D", "--password-stdin"});
    EXPECT_EQ(expected.command, "add");
    EXPECT_EQ(expected.value("--descr"), "Sede");
    EXPECT_EQ(expected.value("--dir"), "D");
    EXPECT_TRUE(expected.passwordStdin);
    for (const Args& args : {Args{"--dir", "D", "add", "--descr", "Sede", "--password-stdin"},
                             Args{"--password-stdin", "--descr", "Sede", "--dir", "D", "add"},
                             Args{"--dir", "D", "--descr", "Sede", "add", "--password-stdin"}})
        expectSame(parseListOptions(args), expected, joined(args));

    const ListOptions init = parseListOptions({"--if-missing", "init", "T"});
    EXPECT_EQ(init.command, "init");
    EXPECT_EQ(init.positional, Args{"T"});
    EXPECT_TRUE(init.ifMissing);
}

TEST(ListOptions, AValueIsTakenAsItIsEvenWhenItLooksLikeAnOptionOrACommand)
{
    const ListOptions o = parseListOptions({"--descr", "--help", "remove", "--dir", "show"});
    EXPECT_EQ(o.command, "remove");
    EXPECT_EQ(o.value("--descr"), "--help");
    EXPECT_EQ(o.value("--dir"), "show");
    EXPECT_FALSE(o.help);
}

TEST(ListOptions, HelpAndVersionNeedNoCommand)
{
    EXPECT_TRUE(parseListOptions({"--help"}).help);
    EXPECT_TRUE(parseListOptions({"-h"}).help);
    EXPECT_TRUE(parseListOptions({"add", "--help"}).help);
    EXPECT_TRUE(parseListOptions({"--version"}).version);
}

TEST(ListOptions, WrongUseIsRefusedByName)
{
    const std::vector<std::pair<Args, std::string>> cases = {
        {{}, "a command is missing"},
        {{"--dir", "D"}, "a command is missing"},
        {{"show", "--dir"}, "--dir needs a value"},
        {{"show", "--dir", "a", "--dir", "b"}, "--dir is given twice"},
        {{"show", "--frobnicate"}, "unknown option --frobnicate"},
    };
    for (const auto& [args, message] : cases) {
        try {
            parseListOptions(args);
            ADD_FAILURE() << joined(args) << "was taken";
        } catch (const UsageError& e) {
            EXPECT_EQ(std::string(e.what()), message) << joined(args);
        }
    }
}
