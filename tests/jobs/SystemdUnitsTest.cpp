// A schedule as systemd user units: the command line quoted as ExecStart=
// reads it, the timer's lines for each kind of time, both read back to the
// same schedule, and the files as systemd-analyze verify sees them.

#include "jobs/SystemdUnits.h"
#include "Process.h"
#include "QuotingCases.h"
#include "TempDir.h"
#include "errors/GeneralError.h"
#include "jobs/SystemdCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace quorvane;

namespace {

using Words = std::vector<std::string>;

Schedule scheduleOf(ScheduleWhen when, Words command = {"/opt/quorvane/quorvane", "Produzione", "--all-databases",
                                                        "D:\\Backup\\{database}_{date}.bak", "--verify"})
{
    return {.name = "Notte", .when = when, .command = std::move(command)};
}

void writeFile(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

} // namespace

TEST(SystemdCommandLine, EveryWordIsQuotedWithWhatSystemdWouldReadAsSyntaxEscaped)
{
    test::expectQuoting(
        {
            {{"/opt/quorvane/quorvane", "Produzione"}, R"("/opt/quorvane/quorvane" "Produzione")"},
            {{"/opt/my programs/q", "two  blanks", ""}, R"("/opt/my programs/q" "two  blanks" "")"},
            // Specifiers and variables are replaced inside quotes too.
            {{"/q", "50%", "%n", "$HOME", "${HOME}", "$$"}, R"("/q" "50%%" "%%n" "$$HOME" "$${HOME}" "$$$$")"},
            // C escapes: a backslash and a double quote; a single quote is plain.
            {{"/q", "D:\\Backup\\", "say \"hi\"", "it's"}, R"("/q" "D:\\Backup\\" "say \"hi\"" "it's")"},
            // Quoted, a lone semicolon is an argument, not a second command.
            {{"/q", ";", "a;b", "\\;"}, R"("/q" ";" "a;b" "\\;")"},
            {{"/q", "Perché {date}"}, R"("/q" "Perché {date}")"},
        },
        systemdCommandLine, [](const char* line) { return readSystemdCommandLine(line); });
}

TEST(SystemdCommandLine, OnlyWhatTheWriterCouldHaveWrittenIsReadBack)
{
    EXPECT_EQ(readSystemdCommandLine(R"(/q plain "quoted"  "")"), (Words{"/q", "plain", "quoted", ""}));
    for (const char* line : {R"("/q" "open)", R"("/q" "%n")", R"("/q" "$HOME")", R"("/q" "a\n")", R"("/q"x)",
                             R"("/q" a"b")", R"("/q" "50%")"})
        EXPECT_FALSE(readSystemdCommandLine(line)) << line;
}

TEST(SystemdUnits, TheTimerSaysWhenAndTheServiceRunsTheJobOnce)
{
    struct Case {
        ScheduleWhen when;
        const char* timerLines;
    };
    const Case cases[] = {
        {ScheduleWhen::at("02:30"), "OnCalendar=*-*-* 02:30:00\n"},
        {ScheduleWhen::at("23:05", "mon,fri"), "OnCalendar=Mon,Fri *-*-* 23:05:00\n"},
        {ScheduleWhen::at("00:00", "sun,sat,wed"), "OnCalendar=Wed,Sat,Sun *-*-* 00:00:00\n"},
        {ScheduleWhen::every("15"), "OnBootSec=15min\nOnUnitActiveSec=15min\n"},
    };
    const std::string head = "# Written by quorvane-schedule; \"quorvane-schedule remove Notte\" removes it.\n"
                             "[Unit]\n"
                             "Description=Quorvane schedule Notte\n";
    for (const auto& c : cases) {
        const auto schedule = scheduleOf(c.when);
        EXPECT_EQ(SystemdUnits::timer(schedule),
                  head + "\n[Timer]\n" + c.timerLines + "Persistent=true\n\n[Install]\nWantedBy=timers.target\n");
        const auto service = SystemdUnits::service(schedule);
        EXPECT_EQ(service, head + "OnFailure=quorvane-failure@%n.service\n\n[Service]\nType=oneshot\n"
                                  "ExecStart=\"/opt/quorvane/quorvane\" \"Produzione\" \"--all-databases\" "
                                  "\"D:\\\\Backup\\\\{database}_{date}.bak\" \"--verify\"\n");
        EXPECT_EQ(SystemdUnits::read("Notte", SystemdUnits::timer(schedule), service), schedule) << c.timerLines;
    }
    EXPECT_EQ(SystemdUnits::unitName("Notte"), "quorvane-Notte");
}

TEST(SystemdUnits, UnitsChangedByHandAreNotTakenForOnesOfOurs)
{
    const auto schedule = scheduleOf(ScheduleWhen::at("02:30", "mon"));
    const auto timer = SystemdUnits::timer(schedule);
    const auto service = SystemdUnits::service(schedule);
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        return text.replace(text.find(from), from.size(), to);
    };
    for (const auto& changed :
         {replaced(timer, "Mon *-*-* 02:30:00", "daily"), replaced(timer, "Mon *-*-*", "Monday *-*-*"),
          replaced(timer, "02:30:00", "02:30:15"), replaced(timer, "OnCalendar=", "OnActiveSec=5min\nOnBoot="),
          timer + "OnCalendar=*-*-* 03:00:00\n"})
        EXPECT_FALSE(SystemdUnits::read("Notte", changed, service)) << changed;
    EXPECT_FALSE(SystemdUnits::read("Notte", timer, replaced(service, "\"Produzione\"", "\"Prod")));
    EXPECT_FALSE(SystemdUnits::read("Notte", timer, replaced(service, "ExecStart=", "ExecStartPre=")));
}

TEST(SystemdUnits, AProgramThatIsNoAbsolutePathIsRefused)
{
    for (const char* program : {"quorvane", "./quorvane", "@/q", "-/q", "C:\\q.exe"}) {
        try {
            SystemdUnits::service(scheduleOf(ScheduleWhen::at("02:30"), {program, "x"}));
            ADD_FAILURE() << program;
        } catch (const GeneralError& e) {
            EXPECT_EQ(e.failure().problem, Problem::ScheduledProgramNotAbsolute) << program;
            EXPECT_EQ(e.failure().value, program);
        }
    }
    EXPECT_THROW(SystemdUnits::timer(scheduleOf(ScheduleWhen::at("02:30"), {"/q", "a\nb"})), GeneralError);
}

// systemd's own reading of the files: no warning, no error, for every kind
// of time and a command line full of what needs escaping, its program a
// path with a blank and a percent sign.
TEST(SystemdUnits, SystemdAnalyzeVerifiesTheUnits)
{
    const std::string analyze = "/usr/bin/systemd-analyze";
    if (!std::filesystem::exists(analyze))
        GTEST_SKIP() << "systemd-analyze is not installed";
    test::TempDir dir;
    const auto runtime = dir.path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    const auto program = dir.path() / "my 100% program";
    std::filesystem::create_symlink("/bin/true", program);
    const Words command = {program.string(), "Produzione", "D:\\B\\{database} $HOME;\"x\"'y'", "%n", "", ";"};
    for (const auto& when :
         {ScheduleWhen::at("02:30"), ScheduleWhen::at("23:59", "mon,sun"), ScheduleWhen::every("90")}) {
        const auto schedule = scheduleOf(when, command);
        const auto base = dir.path() / SystemdUnits::unitName(schedule.name);
        writeFile(base.string() + ".timer", SystemdUnits::timer(schedule));
        writeFile(base.string() + ".service", SystemdUnits::service(schedule));
        const auto result =
            test::runProcess({analyze, "verify", "--user", base.string() + ".timer", base.string() + ".service"}, {},
                             {{"XDG_RUNTIME_DIR", runtime.string()}});
        EXPECT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "") << SystemdUnits::timer(schedule);
        EXPECT_EQ(result.out, "");
    }
}
