// What systemctl --user show says of a schedule's runs, read into times and
// a status.

#include "jobs/SystemdShow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

using quorvane::SystemdShow;
using namespace std::chrono_literals;

TEST(SystemdShow, TimeSpansAndUtcTimesAreReadAsSystemdWritesThem)
{
    EXPECT_EQ(SystemdShow::timeSpan("0"), 0us);
    EXPECT_EQ(SystemdShow::timeSpan("21min 13.612908s"), 21min + 13612908us);
    EXPECT_EQ(SystemdShow::timeSpan("1w 2d 3h 500ms 7us"), std::chrono::hours(24 * 9 + 3) + 500ms + 7us);
    EXPECT_EQ(SystemdShow::timeSpan("1y 1month"), std::chrono::seconds(31557600 + 2629800));
    for (const char* span : {"", "5", "min", "5 min", "5minutes", "-5s", "5s "})
        EXPECT_FALSE(SystemdShow::timeSpan(span)) << span;

    EXPECT_EQ(SystemdShow::utcTime("Tue 2027-01-05 02:30:00 UTC"), 1799116200);
    EXPECT_EQ(SystemdShow::utcTime("Thu 1970-01-01 00:00:01 UTC"), 1);
    for (const char* time : {"", "n/a", "Tue 2027-01-05 02:30:00 CET", "Tue 2027-02-30 02:30:00 UTC",
                             "Tue 2027-01-05 02:30:00 UTC x", "@1799116200"})
        EXPECT_FALSE(SystemdShow::utcTime(time)) << time;
}

// The blocks systemd 252 writes for a calendar timer, a monotonic one and
// the two services, one never run since the manager started and one that
// failed.
TEST(SystemdShow, EachUnitsBlockGivesItsNextRunOrItsLastRun)
{
    const std::string output = "NextElapseUSecRealtime=Tue 2027-01-05 02:30:00 UTC\n"
                               "NextElapseUSecMonotonic=0\n"
                               "Id=quorvane-Notte.timer\n"
                               "\n"
                               "NextElapseUSecRealtime=\n"
                               "NextElapseUSecMonotonic=21min 13.612908s\n"
                               "Id=quorvane-Spesso.timer\n"
                               "\n"
                               "ExecMainStartTimestamp=\n"
                               "ExecMainStatus=0\n"
                               "Id=quorvane-Notte.service\n"
                               "\n"
                               "ExecMainStartTimestamp=@1799045774\n"
                               "ExecMainStatus=5\n"
                               "Id=quorvane-Spesso.service\n";
    const std::time_t now = 1799045800;
    const auto units = SystemdShow::read(output, now, 20min);
    ASSERT_EQ(units.size(), 4u);
    EXPECT_EQ(units.at("quorvane-Notte.timer").next, 1799116200);
    EXPECT_EQ(units.at("quorvane-Spesso.timer").next, now + 73); // 1min 13.6s from now
    EXPECT_FALSE(units.at("quorvane-Notte.service").lastStart);
    EXPECT_EQ(units.at("quorvane-Spesso.service").lastStart, 1799045774);
    EXPECT_EQ(units.at("quorvane-Spesso.service").lastStatus, 5);
    EXPECT_FALSE(units.at("quorvane-Spesso.service").next);
}
