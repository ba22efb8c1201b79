// quorvane-schedule's commands run in-process on a systemd user folder of
// the test's own, with no user manager in reach (the real systemctl links
// the units) or a stand-in one that tells the runs: the command line each
// schedule carries is the job's own and reads back as the same job, and
// every wrong use or refusal is said.

#include "cli/ScheduleCommands.h"
#include "jobs/JobCommandLine.h"
#include "jobs/ScheduleStore.h"

#include "SavedConnections.h"
#include "SystemctlStandIn.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

using namespace quorvane;
using namespace quorvane::test;

namespace {

constexpr const char* kProgram = "/opt/quorvane/quorvane";

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

class ScheduleCommandsTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveSystemctl())
            GTEST_SKIP() << "systemctl is not installed";
        writeSavedConnections(table_.path(), {{"Sede \"Nord\" 1", "srv1", 0, "backup", "pw"}});
    }

    Outcome schedule(const std::vector<std::string>& args)
    {
        std::ostringstream out;
        std::ostringstream err;
        cli::ScheduleConsole console{out, err, store_, kProgram, table_.file("list.srv")};
        Outcome o;
        o.status = cli::runQuorvaneSchedule(args, console);
        o.out = out.str();
        o.err = err.str();
        return o;
    }

    // add NAME with the job's words and when, as quorvane-schedule takes them.
    Outcome add(const std::string& name, std::vector<std::string> words)
    {
        words.insert(words.begin(), {"add", name});
        return schedule(words);
    }

    TempDir table_;
    TempDir home_;
    ScheduleStore store_{{.folder = (home_.path() / "systemd" / "user").string()}};
};

class NoManagerCommands : public ScheduleCommandsTest {
    NoServiceManager noManager_;
};

struct JobCase {
    const char* name;
    std::vector<std::string> words; // after add NAME
    BackupJob job;
};

void PrintTo(const JobCase& c, std::ostream* os) { *os << c.name; }

class ScheduledJob : public NoManagerCommands, public testing::WithParamInterface<JobCase> {};

// What the platform keeps runs the program with the words the unattended
// run's table writes for the job, and those words read back as the job.
TEST_P(ScheduledJob, CarriesTheJobsOwnCommandLineThatReadsBackAsTheSameJob)
{
    const JobCase& c = GetParam();
    const Outcome added = add("Notte", c.words);
    ASSERT_EQ(added.status, 0) << added.err;
    const std::vector<ScheduleState> states = store_.list();
    ASSERT_EQ(states.size(), 1u);
    const std::vector<std::string>& command = states[0].schedule.command;
    ASSERT_FALSE(command.empty());
    EXPECT_EQ(command.front(), kProgram);
    const std::vector<std::string> words(command.begin() + 1, command.end());
    EXPECT_EQ(words, commandLineOf(c.job));
    EXPECT_EQ(backupJobOf(words), c.job);
}

BackupJob jobOf(std::optional<std::string> database, std::string file, BackupOptions options = {},
                std::optional<int> keepDays = {})
{
    return {.description = "Sede \"Nord\" 1",
            .database = std::move(database),
            .file = std::move(file),
            .options = options,
            .keepDays = keepDays};
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, ScheduledJob,
    testing::Values(
        JobCase{"OneDatabase",
                {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak", "--at", "02:30"},
                jobOf("Vendite", "/b/v.bak")},
        JobCase{"EveryDatabaseWithEveryOption",
                {"--keep-days", "14", "--at", "23:05", "--days", "fri,mon", "--compress", "--all-databases", "--verify",
                 "--file", "D:\\Backup 100%\\{database}_{date}_$HOME.bak", "--descr", "Sede \"Nord\" 1", "--copy-only"},
                jobOf(std::nullopt, "D:\\Backup 100%\\{database}_{date}_$HOME.bak",
                      {.verify = true, .copyOnly = true, .compress = true}, 14)},
        JobCase{"TheLogOfOneDatabaseFullWhenItHasNoBase",
                {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/{database}.{type}", "--every",
                 "30", "--type", "log", "--full-if-needed"},
                [] {
                    BackupJob job = jobOf("Vendite", "/b/{database}.{type}");
                    job.kind = BackupKind::Log;
                    job.fullIfNeeded = true;
                    return job;
                }()},
        JobCase{"ADatabaseAShellWouldQuoteEveryFewMinutes",
                {"--every", "15", "--descr", "Sede \"Nord\" 1", "--database", "it's [x] \\ ;", "--file",
                 "/b/{time}.bak", "--keep-days", "1"},
                jobOf("it's [x] \\ ;", "/b/{time}.bak", {}, 1)}),
    [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

TEST_F(NoManagerCommands, ShowListsEachScheduleOnALineAndRemoveDeletesIt)
{
    ASSERT_EQ(add("Notte", {"--descr", "Sede \"Nord\" 1", "--all-databases", "--file", "/b/{database} {date}.bak",
                            "--at", "02:30", "--days", "mon,fri", "--verify"})
                  .status,
              0);
    ASSERT_EQ(
        add("Spesso", {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak", "--every", "15"})
            .status,
        0);
    const Outcome shown = schedule({"show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "Notte\t--at 02:30 --days mon,fri\t-\t-\t/opt/quorvane/quorvane 'Sede \"Nord\" 1' "
                         "--all-databases '/b/{database} {date}.bak' --verify\n"
                         "Spesso\t--every 15\t-\t-\t/opt/quorvane/quorvane 'Sede \"Nord\" 1' Vendite /b/v.bak\n");

    EXPECT_EQ(schedule({"remove", "Notte"}).status, 0);
    EXPECT_EQ(schedule({"show"}).out.find("Notte"), std::string::npos);
    EXPECT_EQ(store_.list().size(), 1u);
}

TEST_F(ScheduleCommandsTest, ShowTellsTheNextRunAndHowTheLastOneEnded)
{
    StandInSystemctl systemctl;
    ASSERT_EQ(
        add("Notte", {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak", "--at", "02:30"})
            .status,
        0);
    ASSERT_EQ(add("Mai", {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak", "--at", "03:30"})
                  .status,
              0);
    // 2027-01-08 02:30 and 2027-01-04 02:30:01 UTC; the lines are in local time.
    systemctl.answerShow("NextElapseUSecRealtime=Fri 2027-01-08 02:30:00 UTC\nNextElapseUSecMonotonic=0\n"
                         "Id=quorvane-Notte.timer\n\n"
                         "ExecMainStartTimestamp=@1799029801\nExecMainStatus=5\nId=quorvane-Notte.service\n\n"
                         "NextElapseUSecRealtime=\nId=quorvane-Mai.timer\n\nId=quorvane-Mai.service\n");
    const ScopedVariable utc("TZ", "UTC");
    const Outcome shown = schedule({"show"});
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, "Mai\t--at 03:30\t-\t-\t/opt/quorvane/quorvane 'Sede \"Nord\" 1' Vendite /b/v.bak\n"
                         "Notte\t--at 02:30\t2027-01-08 02:30\t2027-01-04 02:30 failed with status 5\t"
                         "/opt/quorvane/quorvane 'Sede \"Nord\" 1' Vendite /b/v.bak\n");
}

struct WrongUse {
    std::vector<std::string> args;
    const char* said; // the line after "quorvane-schedule: "
};

TEST_F(NoManagerCommands, AWrongUseIsSaidWithTheUsageAndNothingIsWritten)
{
    const std::vector<std::string> job = {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = {"add", "Notte"};
        args.insert(args.end(), job.begin(), job.end());
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const WrongUse cases[] = {
        {{}, "a command is missing"},
        {{"list"}, "unknown command list"},
        {with({}), "add needs either --at or --every"},
        {with({"--at", "02:30", "--every", "5"}), "add needs either --at or --every"},
        {with({"--every", "5", "--days", "mon"}), "--days goes with --at"},
        {with({"--at", "02:30", "--all-databases"}), "add needs either --database or --all-databases"},
        {with({"--at", "02:30", "--verfy"}), "unknown option --verfy"},
        {with({"--at", "02:30", "--keep-days"}), "--keep-days needs a value"},
        {with({"--at", "02:30", "--file", "/b/w.bak"}), "--file is given twice"},
        {{"add", "--descr", "x", "--at", "02:30"}, "add needs the schedule's name"},
        {{"add", "Notte", "--database", "v", "--file", "f", "--at", "02:30"}, "add needs --descr"},
        {{"add", "Notte", "--descr", "d", "--database", "--all-databases", "--file", "f", "--at", "02:30"},
         "a database named --all-databases cannot be backed up by name"},
        {{"show", "--verify"}, "the job's options go with add only"},
        {{"show", "--at", "02:30"}, "--at does not go with show"},
        {{"remove"}, "remove needs the schedule's name"},
    };
    for (const WrongUse& c : cases) {
        const Outcome o = schedule(c.args);
        EXPECT_EQ(o.status, 2) << c.said;
        EXPECT_EQ(o.err.substr(0, o.err.find('\n')), std::string("quorvane-schedule: ") + c.said);
        EXPECT_NE(o.err.find("\n\nUsage:\n"), std::string::npos) << c.said;
    }
    EXPECT_TRUE(store_.list().empty());
}

TEST_F(NoManagerCommands, WhatCannotBeScheduledIsRefusedInWordsOfItsOwn)
{
    const std::vector<std::string> job = {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak"};
    auto add = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args = {"add", name};
        args.insert(args.end(), job.begin(), job.end());
        args.insert(args.end(), more.begin(), more.end());
        return schedule(args);
    };
    ASSERT_EQ(add("Notte", {"--at", "02:30"}).status, 0);
    const struct {
        Outcome outcome;
        std::string said;
    } cases[] = {
        {add("no good", {"--at", "02:30"}), "A schedule's name is 1 to 64 letters A to Z, digits, - and _, starting "
                                            "with a letter or a digit: \"no good\" is not one."},
        {add("Giorno", {"--at", "24:00"}), "--at wants a time of day as HH:MM, 00:00 to 23:59, not \"24:00\"."},
        {add("Giorno", {"--at", "02:30", "--days", "mon,lun"}),
         "--days wants days among mon,tue,wed,thu,fri,sat,sun, each once, separated by commas: \"lun\" in "
         "\"mon,lun\" is not one."},
        {add("Giorno", {"--every", "0"}), "--every wants a whole number of minutes from 1 to 44640, not \"0\"."},
        {add("Giorno", {"--at", "02:30", "--keep-days", "0"}),
         "--keep-days wants a whole number of days from 1 to 36500, not \"0\"."},
        {add("Giorno", {"--at", "02:30", "--type", "differential", "--copy-only"}),
         "--copy-only applies to full and log backups only, not to --type differential."},
        {add("Giorno", {"--at", "02:30", "--type", "weekly"}),
         "--type takes full, differential or log, not \"weekly\"."},
        {schedule({"add", "Giorno", "--descr", "Sede \"Nord\" 1", "--all-databases", "--file", "/b/all.bak", "--at",
                   "02:30"}),
         "With --all-databases the backup file must contain {database}, so that every database is written to a file "
         "of its own: \"/b/all.bak\" does not."},
        {schedule({"add", "Giorno", "--descr", "Altrove", "--database", "v", "--file", "/b/v.bak", "--at", "02:30"}),
         "no saved connection is described as \"Altrove\"."},
        {schedule({"add", "Giorno", "--descr", "Sede \"Nord\" 1", "--database", "a\nb", "--file", "/b/v.bak", "--at",
                   "02:30"}),
         "A schedule cannot carry word 2 of the job: it holds a control character (U+000A)."},
        {add("Notte", {"--every", "5"}), "A schedule named \"Notte\" exists already (" + store_.places().folder +
                                             "/quorvane-Notte.timer): remove it first."},
        {schedule({"remove", "Giorno"}), "There is no schedule named \"Giorno\"."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.outcome.status, 1) << c.said;
        EXPECT_EQ(c.outcome.err, "quorvane-schedule: " + c.said + "\n");
    }
    ASSERT_EQ(store_.list().size(), 1u);
    EXPECT_EQ(store_.list()[0].schedule.when, ScheduleWhen::at("02:30"));
}

TEST_F(NoManagerCommands, WithoutAServiceManagerTheScheduleWaitsForTheUsersNextLogin)
{
    const Outcome o =
        add("Notte", {"--descr", "Sede \"Nord\" 1", "--database", "Vendite", "--file", "/b/v.bak", "--at", "02:30"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "quorvane-schedule: no service manager of this user runs now: Notte runs from the user's next "
                     "login (or from boot with loginctl enable-linger).\n");
}

} // namespace
