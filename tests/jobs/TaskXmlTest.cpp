// A schedule as a Task Scheduler task: the arguments quoted as Windows
// programs and quorvane itself read them, the XML for each kind of time,
// read back to the same schedule, valid against the task schema's rules
// (xmllint, where it is installed), and the words no task can carry.

#include "jobs/TaskXml.h"
#include "Process.h"
#include "QuotingCases.h"
#include "TempDir.h"
#include "errors/GeneralError.h"
#include "jobs/WindowsArguments.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

using Words = std::vector<std::string>;

const Words kJob = {"C:\\Quorvane\\quorvane.exe", "Produzione", "--all-databases", "D:\\Backup\\{database}_{date}.bak",
                    "--verify"};

Schedule scheduleOf(ScheduleWhen when, Words command = kJob)
{
    return {.name = "Notte", .when = when, .command = std::move(command)};
}

std::string between(const std::string& text, const std::string& from, const std::string& to)
{
    const auto start = text.find(from);
    if (start == std::string::npos)
        return {};
    const auto end = text.find(to, start);
    return text.substr(start, end == std::string::npos ? end : end + to.size() - start);
}

} // namespace

TEST(WindowsArguments, WordsAreQuotedSoThatBothWindowsReadingsGiveThemBack)
{
    test::expectQuoting(
        {
            {{"Produzione", "--verify"}, R"("Produzione" "--verify")"},
            {{"two  blanks", ""}, R"("two  blanks" "")"},
            // Backslashes before a quote would escape it: the closing quote goes
            // before the ones at the end, where every reading keeps them.
            {{"D:\\Backup\\", "\\\\server\\share\\\\", "\\"}, R"("D:\Backup"\ "\\server\share"\\ ""\)"},
            {{"D:\\B\\{database} {date}.bak", "Perché"}, R"("D:\B\{database} {date}.bak" "Perché")"},
        },
        windowsArguments, [](const char* line) { return splitWindowsArguments(line); });
}

TEST(WindowsArguments, SplittingFollowsCommandLineToArgvW)
{
    struct Case {
        const char* line;
        Words words;
    };
    const Case cases[] = {
        {R"(a b	 c)", {"a", "b", "c"}},
        {R"("a b" c" d"e)", {"a b", "c de"}},
        {R"(a\\b \\"c d" \"e)", {"a\\\\b", "\\c d", "\"e"}},
        {R"("a\\\"b" \\\\"")", {"a\\\"b", "\\\\"}},
        {R"(  )", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitWindowsArguments(c.line), c.words) << c.line;
}

TEST(TaskXml, TheTriggerSaysWhenAndTheActionRunsTheJob)
{
    struct Case {
        ScheduleWhen when;
        const char* trigger;
    };
    const Case cases[] = {
        {ScheduleWhen::at("02:30"),
         "<CalendarTrigger>\n      <StartBoundary>2000-01-01T02:30:00</StartBoundary>\n      <ScheduleByDay>\n"
         "        <DaysInterval>1</DaysInterval>\n      </ScheduleByDay>\n    </CalendarTrigger>"},
        {ScheduleWhen::at("23:05", "sun,mon"),
         "<CalendarTrigger>\n      <StartBoundary>2000-01-01T23:05:00</StartBoundary>\n      <ScheduleByWeek>\n"
         "        <WeeksInterval>1</WeeksInterval>\n        <DaysOfWeek>\n          <Monday />\n"
         "          <Sunday />\n        </DaysOfWeek>\n      </ScheduleByWeek>\n    </CalendarTrigger>"},
        {ScheduleWhen::every("15"), "<TimeTrigger>\n      <StartBoundary>2000-01-01T00:00:00</StartBoundary>\n"
                                    "      <Repetition>\n        <Interval>PT15M</Interval>\n      </Repetition>\n"
                                    "    </TimeTrigger>"},
    };
    for (const auto& c : cases) {
        const auto schedule = scheduleOf(c.when);
        const auto xml = TaskXml::task(schedule, "SEDE\\backup");
        EXPECT_NE(xml.find(c.trigger), std::string::npos) << xml;
        EXPECT_EQ(TaskXml::read("Notte", xml), schedule) << xml;
    }
    const auto xml = TaskXml::task(scheduleOf(ScheduleWhen::at("02:30")), "SEDE\\backup & <co>");
    EXPECT_EQ(between(xml, "<Principal ", "</Principal>"),
              "<Principal id=\"Author\">\n      <UserId>SEDE\\backup &amp; &lt;co&gt;</UserId>\n"
              "      <LogonType>Password</LogonType>\n      <RunLevel>LeastPrivilege</RunLevel>\n    </Principal>");
    EXPECT_EQ(between(xml, "<Exec>", "</Exec>"),
              "<Exec>\n      <Command>C:\\Quorvane\\quorvane.exe</Command>\n"
              "      <Arguments>\"Produzione\" \"--all-databases\" \"D:\\Backup\\{database}_{date}.bak\" "
              "\"--verify\"</Arguments>\n    </Exec>");
    EXPECT_EQ(TaskXml::path("Notte"), "\\Quorvane\\Notte");
}

TEST(TaskXml, ATaskAsTaskSchedulerGivesItBackIsRead)
{
    // As Windows exports a task: its own declaration and indentation, the
    // interval in larger units, text escaped its way.
    const std::string exported =
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
        "<Task version=\"1.3\" xmlns=\"http://schemas.microsoft.com/windows/2004/02/mit/task\">"
        "<Triggers><TimeTrigger><StartBoundary>2000-01-01T00:00:00</StartBoundary>"
        "<Repetition><Interval>PT1H30M</Interval></Repetition></TimeTrigger></Triggers>"
        "<Actions Context=\"Author\"><Exec><Command>C:\\Q\\quorvane.exe</Command>"
        "<Arguments>\"Tom &amp; Jerry\" &#34;a b&#x22; \"x\"\\</Arguments></Exec></Actions>"
        "</Task>";
    EXPECT_EQ(TaskXml::read("Spesso", exported),
              (Schedule{.name = "Spesso",
                        .when = ScheduleWhen::every("90"),
                        .command = {"C:\\Q\\quorvane.exe", "Tom & Jerry", "a b", "x\\"}}));
    for (const auto& broken : {std::string("<Task><Actions><Exec><Command>C:\\q.exe</Command></Exec></Actions></Task>"),
                               exported.substr(0, exported.find("<Actions")),
                               std::string(exported).replace(exported.find("PT1H30M"), 7, "P1Y")})
        EXPECT_FALSE(TaskXml::read("Spesso", broken)) << broken;
}

TEST(TaskXml, WordsATaskCannotCarryToQuorvaneAreRefused)
{
    struct Case {
        Words command;
        Problem problem;
    };
    const Case cases[] = {
        {{"quorvane.exe", "x"}, Problem::ScheduledProgramNotAbsolute},
        {{"/opt/quorvane/quorvane", "x"}, Problem::ScheduledProgramNotAbsolute},
        {{"C:quorvane.exe", "x"}, Problem::ScheduledProgramNotAbsolute},
        {{"C:\\" + std::string(258, 'q'), "x"}, Problem::TaskProgramTooLong},
        {{"C:\\q.exe", "say \"hi\""}, Problem::TaskWordHasQuote},
        {{"C:\\q.exe", "50%"}, Problem::TaskWordHasPercent},
        {{"C:\\q.exe", "%TEMP%\\x.bak"}, Problem::TaskWordHasPercent},
        {{"C:\\q.exe", "a\tb"}, Problem::ScheduledWordHasControl},
    };
    for (const auto& c : cases) {
        try {
            TaskXml::task(scheduleOf(ScheduleWhen::at("02:30"), c.command), "u");
            ADD_FAILURE() << c.command.back();
        } catch (const GeneralError& e) {
            EXPECT_EQ(e.failure().problem, c.problem) << c.command.back();
        }
    }
    // 257 characters, some of them two bytes long: still within the limit.
    EXPECT_NO_THROW(TaskXml::task(scheduleOf(ScheduleWhen::at("02:30"), {"\\\\" + std::string(255, 'q'), "è"}), "u"));
    EXPECT_NO_THROW(TaskXml::task(scheduleOf(ScheduleWhen::at("02:30"), {"C:\\" + std::string(256, 'q') + "è"}), "u"));
}

// The rules of the task schema for the elements written here
// (TaskSchedulerSubset.xsd, written from Microsoft's documentation of it).
TEST(TaskXml, TheXmlIsValidAgainstTheTaskSchema)
{
    const std::string xmllint = "/usr/bin/xmllint";
    if (!std::filesystem::exists(xmllint))
        GTEST_SKIP() << "xmllint is not installed";
    test::TempDir dir;
    const Words command = {"C:\\Program Files\\Quorvane\\quorvane.exe", "Tom & Jerry <co>", "D:\\B\\", "", "Perché"};
    for (const auto& when :
         {ScheduleWhen::at("02:30"), ScheduleWhen::at("23:59", "mon,sun"), ScheduleWhen::every("44640")}) {
        const auto file = dir.file("task.xml");
        std::ofstream(file, std::ios::binary) << TaskXml::task(scheduleOf(when, command), "SEDE\\backup");
        const auto result = test::runProcess({xmllint, "--noout", "--schema", QUORVANE_TASK_SCHEMA, file});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, file + " validates\n");
    }
}

// The schema catches what it is there for: a check that refuses nothing
// would pass anything above.
TEST(TaskXml, TheSchemaRefusesATaskOutOfItsRules)
{
    const std::string xmllint = "/usr/bin/xmllint";
    if (!std::filesystem::exists(xmllint))
        GTEST_SKIP() << "xmllint is not installed";
    test::TempDir dir;
    const auto good = TaskXml::task(scheduleOf(ScheduleWhen::every("15")), "u");
    const auto replaced = [&](const std::string& from, const std::string& to) {
        return std::string(good).replace(good.find(from), from.size(), to);
    };
    for (const auto& bad :
         {replaced("PT15M", "PT30S"), replaced("Password", "Kerberos"),
          replaced("Context=\"Author\"", "Context=\"Nobody\""), replaced("version=\"1.3\"", "version=\"2\""),
          replaced("<Command>C:\\Quorvane\\quorvane.exe", "<Command>")}) {
        const auto file = dir.file("bad.xml");
        std::ofstream(file, std::ios::binary) << bad;
        EXPECT_NE(test::runProcess({xmllint, "--noout", "--schema", QUORVANE_TASK_SCHEMA, file}).status, 0) << bad;
    }
}
