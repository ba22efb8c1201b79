// A schedule's value: when it runs, as --at/--days/--every give it, and the
// names and command lines it refuses before any platform sees them.

#include "jobs/Schedule.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using quorvane::ErrorKind;
using quorvane::GeneralError;
using quorvane::Problem;
using quorvane::Schedule;
using quorvane::ScheduleWhen;

namespace {

using Words = std::vector<std::string>;

// The problem of the failure `action` throws; None when it throws none.
template <typename Action>
Problem problemOf(Action action)
{
    try {
        action();
    } catch (const GeneralError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::InvalidValue);
        return e.failure().problem;
    }
    return Problem::None;
}

Schedule nightly(std::string name, Words command = {"/opt/quorvane/quorvane", "Produzione", "db", "/b/{date}.bak"})
{
    return {.name = std::move(name), .when = ScheduleWhen::at("02:30"), .command = std::move(command)};
}

} // namespace

TEST(ScheduleWhen, TimesAndDaysAreReadAsTypedAndWrittenBackTheSameWay)
{
    struct Case {
        const char* time;
        const char* days;
        int hour, minute;
        std::uint8_t bits;
        Words options;
    };
    const Case cases[] = {
        {"02:30", "", 2, 30, 0, {"--at", "02:30"}},
        {"00:00", "mon", 0, 0, 0x01, {"--at", "00:00", "--days", "mon"}},
        {"23:59", "sun,mon,fri", 23, 59, 0x51, {"--at", "23:59", "--days", "mon,fri,sun"}},
        // All seven are every day: one way to write one schedule.
        {"07:05", "mon,tue,wed,thu,fri,sat,sun", 7, 5, 0, {"--at", "07:05"}},
    };
    for (const auto& c : cases) {
        const auto when = ScheduleWhen::at(c.time, c.days);
        EXPECT_EQ(when.kind, ScheduleWhen::Kind::At) << c.time;
        EXPECT_EQ(when.hour, c.hour) << c.time;
        EXPECT_EQ(when.minute, c.minute) << c.time;
        EXPECT_EQ(when.days, c.bits) << c.days;
        EXPECT_EQ(when.options(), c.options) << c.days;
        const auto& o = when.options();
        EXPECT_EQ(ScheduleWhen::at(o[1], o.size() > 2 ? o[3] : ""), when) << c.days;
    }
    const auto every = ScheduleWhen::every("15");
    EXPECT_EQ(every.kind, ScheduleWhen::Kind::Every);
    EXPECT_EQ(every.options(), (Words{"--every", "15"}));
    EXPECT_EQ(ScheduleWhen::every("44640").minutes, ScheduleWhen::kMostMinutes);
}

TEST(ScheduleWhen, ValuesOutsideTheirFormOrRangeAreRefused)
{
    for (const char* time : {"", "2:30", "02:3", "24:00", "12:60", "02-30", "0230", "+2:30", " 2:30", "02:30 "})
        EXPECT_EQ(problemOf([&] { ScheduleWhen::at(time); }), Problem::ScheduleTimeInvalid) << time;
    for (const char* days : {"Mon", "monday", "mon,", ",mon", "mon,,tue", "mon,mon", "mon tue", "lun"})
        EXPECT_EQ(problemOf([&] { ScheduleWhen::at("02:30", days); }), Problem::ScheduleDaysInvalid) << days;
    for (const char* minutes : {"", "0", "-5", "+5", "44641", "1e3", "15 ", "9999999999"})
        EXPECT_EQ(problemOf([&] { ScheduleWhen::every(minutes); }), Problem::ScheduleIntervalInvalid) << minutes;

    try {
        ScheduleWhen::at("02:30", "mon,tue,mon");
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(e.failure().name, "mon"); // the word refused
        EXPECT_EQ(e.failure().value, "mon,tue,mon");
    }
}

TEST(Schedule, NamesAreKeptToASetThatIsSafeInUnitNamesAndTaskPaths)
{
    for (const char* name : {"Notte", "notte-2", "a", "0_giornaliero", "A-b_C"})
        EXPECT_EQ(problemOf([&] { nightly(name).check(); }), Problem::None) << name;
    EXPECT_EQ(problemOf([&] { nightly(std::string(64, 'n')).check(); }), Problem::None);
    for (const std::string& name :
         std::vector<std::string>{"", "-notte", "_notte", "not te", "notte.timer", "notte@x", "a\\b", "a/b", "Perché",
                                  std::string(65, 'n'), "a%n", "a$b", "\"a\""})
        EXPECT_EQ(problemOf([&] { nightly(name).check(); }), Problem::ScheduleNameInvalid) << name;
}

TEST(Schedule, CommandWordsThatNoUnitOrTaskCarriesAreRefusedWithTheirPlace)
{
    EXPECT_EQ(problemOf([&] { nightly("n", {}).check(); }), Problem::ScheduledProgramNotAbsolute);
    try {
        nightly("n", {"/q", "Produzione", "a\nb"}).check();
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(e.failure().problem, Problem::ScheduledWordHasControl);
        EXPECT_EQ(e.failure().number, 0x0A);
        EXPECT_EQ(e.failure().limit, 2u);
    }
    for (const char* word : {"\t", "a\rb", "\x1b[31m", "\u202e", "\u2028"})
        EXPECT_EQ(problemOf([&] { nightly("n", {"/q", word}).check(); }), Problem::ScheduledWordHasControl) << word;
    EXPECT_EQ(problemOf([&] { nightly("n", {"/q", "\xff"}).check(); }), Problem::ScheduledWordNotUtf8);
    // What the programs' own values hold stays as it is.
    EXPECT_EQ(problemOf([&] {
                  nightly("n", {"/q", "", "50% \"x\" $HOME ; 'y' \\ {date} Perché"}).check();
              }),
              Problem::None);
}
