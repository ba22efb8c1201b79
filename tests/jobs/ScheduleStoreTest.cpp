// The systemd user store in a configuration folder of the test's own: with
// the real systemctl and no user manager in reach (what it writes, links and
// removes), and with a stand-in systemctl on PATH that answers as a running
// manager does (what it is told, what show reads), never the user's own.

#include "jobs/ScheduleStore.h"
#include "ScopedVariable.h"
#include "SystemctlStandIn.h"
#include "TempDir.h"
#include "errors/GeneralError.h"
#include "jobs/SystemdUnits.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

using namespace quorvane;
namespace fs = std::filesystem;

namespace {

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Schedule scheduleNamed(const std::string& name, ScheduleWhen when = ScheduleWhen::at("02:30", "mon,fri"))
{
    return {
        .name = name,
        .when = when,
        .command = {"/opt/quorvane/quorvane", "Produzione", "--all-databases", "/b/{database}_{date}.bak", "--verify"}};
}

ErrorKind kindOf(const std::function<void()>& action, Problem problem)
{
    try {
        action();
    } catch (const GeneralError& e) {
        EXPECT_EQ(e.failure().problem, problem);
        return e.kind();
    }
    ADD_FAILURE() << "nothing thrown";
    return ErrorKind::Unavailable;
}

class ScheduleStoreTest : public ::testing::Test {
protected:
    test::TempDir home;
    const std::string folder = (home.path() / "systemd" / "user").string();
    ScheduleStore store{{.folder = folder}};
    const fs::path timer = fs::path(folder) / "quorvane-Notte.timer";
    const fs::path service = fs::path(folder) / "quorvane-Notte.service";
    const fs::path wanted = fs::path(folder) / "timers.target.wants" / "quorvane-Notte.timer";
};

} // namespace

TEST_F(ScheduleStoreTest, WithNoManagerTheUnitsAreWrittenAndLinkedToStartWithTheNextOne)
{
    if (!test::haveSystemctl())
        GTEST_SKIP() << "systemctl is not installed";
    test::NoServiceManager noManager;
    const auto schedule = scheduleNamed("Notte");
    EXPECT_EQ(store.add(schedule), ScheduleStore::Started::WithNextLogin);
    EXPECT_EQ(readFile(timer), SystemdUnits::timer(schedule));
    EXPECT_EQ(readFile(service), SystemdUnits::service(schedule));
    ASSERT_TRUE(fs::is_symlink(wanted));
    EXPECT_EQ(fs::read_symlink(wanted), timer);

    store.add(scheduleNamed("Spesso", ScheduleWhen::every("15")));
    const auto states = store.list();
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0].schedule, schedule);
    EXPECT_EQ(states[1].schedule, scheduleNamed("Spesso", ScheduleWhen::every("15")));
    EXPECT_FALSE(states[0].nextRun);
    EXPECT_FALSE(states[0].lastRun);

    store.remove("Notte");
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_FALSE(fs::exists(service));
    EXPECT_FALSE(fs::is_symlink(wanted));
    ASSERT_EQ(store.list().size(), 1u);
}

TEST_F(ScheduleStoreTest, ANameTakenOrMissingIsRefusedAndAStrangerLeftOut)
{
    if (!test::haveSystemctl())
        GTEST_SKIP() << "systemctl is not installed";
    test::NoServiceManager noManager;
    EXPECT_TRUE(store.list().empty()); // no folder yet
    store.add(scheduleNamed("Notte"));
    const auto before = readFile(timer);
    EXPECT_EQ(kindOf([&] { store.add(scheduleNamed("Notte", ScheduleWhen::every("5"))); }, Problem::ScheduleExists),
              ErrorKind::AlreadyExists);
    EXPECT_EQ(readFile(timer), before);
    EXPECT_EQ(kindOf([&] { store.remove("Giorno"); }, Problem::ScheduleNotFound), ErrorKind::NotFound);
    EXPECT_EQ(kindOf([&] { store.add(scheduleNamed("no good")); }, Problem::ScheduleNameInvalid),
              ErrorKind::InvalidValue);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "quorvane-no good.timer"));

    // A unit changed by hand, and another program's, are not listed.
    std::ofstream(fs::path(folder) / "quorvane-Mano.timer") << "[Timer]\nOnCalendar=daily\n";
    std::ofstream(fs::path(folder) / "quorvane-Mano.service") << readFile(service);
    std::ofstream(fs::path(folder) / "backup.timer") << before;
    const auto states = store.list();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].schedule.name, "Notte");
}

TEST_F(ScheduleStoreTest, ARunningManagerIsToldAndItsRunsAreRead)
{
    test::StandInSystemctl systemctl;
    EXPECT_EQ(store.add(scheduleNamed("Notte")), ScheduleStore::Started::Now);
    EXPECT_TRUE(fs::exists(timer));
    EXPECT_EQ(systemctl.calls(), (std::vector<std::string>{"--user is-system-running TZ=", "--user daemon-reload TZ=",
                                                           "--user enable --now quorvane-Notte.timer TZ="}));

    systemctl.answerShow("NextElapseUSecRealtime=Fri 2027-01-08 02:30:00 UTC\nNextElapseUSecMonotonic=0\n"
                         "Id=quorvane-Notte.timer\n\n"
                         "ExecMainStartTimestamp=@1799045774\nExecMainStatus=5\nId=quorvane-Notte.service\n");
    const auto states = store.list();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].nextRun, 1799375400);
    EXPECT_EQ(states[0].lastRun, 1799045774);
    EXPECT_EQ(states[0].lastStatus, 5);
    EXPECT_EQ(systemctl.calls().back(), "--user show --timestamp=unix -p Id -p NextElapseUSecRealtime -p "
                                        "NextElapseUSecMonotonic -p ExecMainStartTimestamp -p ExecMainStatus "
                                        "quorvane-Notte.timer quorvane-Notte.service TZ=UTC");

    store.remove("Notte");
    const auto calls = systemctl.calls();
    EXPECT_EQ(std::vector<std::string>(calls.end() - 4, calls.end()),
              (std::vector<std::string>{"--user is-system-running TZ=", "--user disable --now quorvane-Notte.timer TZ=",
                                        "--user daemon-reload TZ=", "--user reset-failed quorvane-Notte.service TZ="}));
    EXPECT_FALSE(fs::exists(timer));
}

TEST_F(ScheduleStoreTest, WhenTheManagerRefusesNothingOfTheScheduleIsLeft)
{
    test::StandInSystemctl systemctl;
    systemctl.fail("enable");
    try {
        store.add(scheduleNamed("Notte"));
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Unavailable);
        EXPECT_EQ(e.failure().problem, Problem::SchedulerFailed);
        EXPECT_EQ(e.failure().name, "systemctl --user enable --now quorvane-Notte.timer");
        EXPECT_EQ(e.failure().number, 1);
        EXPECT_EQ(e.failure().detail, "Failed to enable unit: Access denied");
    }
    EXPECT_FALSE(fs::exists(timer));
    EXPECT_FALSE(fs::exists(service));
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST_F(ScheduleStoreTest, ASchedulerThatCannotBeStartedSaysSo)
{
    test::ScopedVariable path("PATH", home.path().string());
    EXPECT_EQ(kindOf([&] { store.add(scheduleNamed("Notte")); }, Problem::SchedulerNotStarted), ErrorKind::Unavailable);
    EXPECT_FALSE(fs::exists(timer));
}
