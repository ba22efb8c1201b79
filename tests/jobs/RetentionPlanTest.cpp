// Which old backup files --keep-days deletes, decided from a database's
// history alone: a table of histories, each a few sets in the order they
// were taken, and the files that go; then what a file's own header must say
// for it to go.

#include "jobs/RetentionPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quorvane {
namespace {

// One set of a history: its kind, the days before "now" it finished and
// its file. Log sequence numbers grow with each set taken: set n spans
// n*100 to n*100 + 50, its checkpoint at n*100 + 10; a differential or a
// log builds on the checkpoint of the full backup named by `base` (a set
// number), as the server records them.
struct Taken {
    char type;
    int daysAgo;
    std::string file;
    int base = 0;
    bool copyOnly = false;
};

std::string dayOf(int daysAgo)
{
    // "Now" is 2027-01-31 02:30:00; every case stays within January.
    char text[32];
    std::snprintf(text, sizeof text, "2027-01-%02d 02:30:00", 31 - daysAgo);
    return text;
}

std::vector<RecordedBackup> historyOf(const std::vector<Taken>& taken)
{
    std::vector<RecordedBackup> history;
    for (std::size_t n = 1; n <= taken.size(); ++n) {
        const Taken& t = taken[n - 1];
        history.push_back({.setId = std::to_string(n),
                           .type = t.type,
                           .copyOnly = t.copyOnly,
                           .finished = dayOf(t.daysAgo),
                           .firstLsn = std::to_string(n * 100),
                           .lastLsn = std::to_string(n * 100 + 50),
                           .checkpointLsn = std::to_string(n * 100 + 10),
                           .databaseBackupLsn = t.base == 0 ? "0" : std::to_string(t.base * 100 + 10),
                           .file = t.file});
    }
    return history;
}

struct PlanCase {
    const char* name;
    std::vector<Taken> taken; // the last one is the backup just written
    BackupKind kind;
    std::vector<std::string> deleted; // oldest first
};

void PrintTo(const PlanCase& c, std::ostream* os) { *os << c.name; }

class RetentionPlanOf : public testing::TestWithParam<PlanCase> {};

TEST_P(RetentionPlanOf, DeletesOnlyOldFilesOfTheKindInTheFolderThatNoChainNeeds)
{
    const PlanCase& c = GetParam();
    const std::optional<RetentionPlan> plan = RetentionPlan::of(historyOf(c.taken), c.kind, c.taken.back().file, 7);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->cutoff, "2027-01-24 02:30:00");
    std::vector<std::string> deleted;
    for (const OldBackupFile& old : plan->files)
        deleted.push_back(old.file);
    EXPECT_EQ(deleted, c.deleted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetentionPlanOf,
    testing::Values(
        PlanCase{"OldFullsInTheFolderGoTheNewestStays",
                 {{'D', 20, "D:\\B\\v1.bak"},
                  {'D', 10, "D:\\B\\v2.bak"},
                  {'D', 7, "D:\\B\\v3.bak"}, // exactly 7 days: not older
                  {'D', 9, "E:\\Other\\v.bak"},
                  {'D', 30, "D:\\B\\sub\\v0.bak"},
                  {'I', 25, "D:\\B\\v0d.bak", 5},
                  {'D', 0, "D:\\B\\v4.bak"}},
                 BackupKind::Full,
                 {"D:\\B\\v1.bak", "D:\\B\\v2.bak"}},
        // v2 stays while the newest differential builds on it.
        PlanCase{"AFullTheNewestDifferentialNeedsStays",
                 {{'D', 20, "/b/v1.bak"}, {'D', 10, "/b/v2.bak"}, {'I', 9, "/b/v2d.bak", 2}, {'D', 0, "/b/v3.bak"}},
                 BackupKind::Full,
                 {"/b/v1.bak"}},
        PlanCase{"TheNewestFullThatIsNoCopyStaysAsTheChainsBase",
                 {{'D', 20, "/b/v1.bak"}, {'D', 10, "/b/v2.bak"}, {'D', 0, "/b/c.bak", 0, true}},
                 BackupKind::Full,
                 {"/b/v1.bak"}},
        // A template without {date}: the history names one file every night.
        PlanCase{"AFileAKeptSetNamesStays",
                 {{'D', 20, "/b/v.bak"}, {'D', 10, "/b/v.bak"}, {'D', 0, "/b/v.bak"}},
                 BackupKind::Full,
                 {}},
        PlanCase{
            "OldDifferentialsGoTheNewestStays",
            {{'D', 30, "/b/f.bak"}, {'I', 20, "/b/d1.bak", 1}, {'I', 10, "/b/d2.bak", 1}, {'I', 0, "/b/d3.bak", 1}},
            BackupKind::Differential,
            {"/b/d1.bak", "/b/d2.bak"}},
        // f2 is the oldest full kept: the logs ending before it go, the one
        // that rolls it forward stays however old.
        PlanCase{"LogsBeforeTheOldestKeptFullGo",
                 {{'D', 30, "/b/f1.bak"},
                  {'L', 29, "/b/l1.bak", 1},
                  {'L', 25, "/b/l2.bak", 1},
                  {'D', 8, "/b/f2.bak"},
                  {'L', 8, "/b/l3.bak", 4},
                  {'L', 0, "/b/l4.bak", 4}},
                 BackupKind::Log,
                 {"/b/l1.bak", "/b/l2.bak"}},
        PlanCase{
            "EveryLogAfterTheOnlyFullStaysHoweverOld",
            {{'D', 30, "/b/f1.bak"}, {'L', 20, "/b/l1.bak", 1}, {'L', 10, "/b/l2.bak", 1}, {'L', 0, "/b/l3.bak", 1}},
            BackupKind::Log,
            {}},
        PlanCase{
            "NoLogGoesWithoutAFullOnRecord", {{'L', 20, "/b/l1.bak"}, {'L', 0, "/b/l2.bak"}}, BackupKind::Log, {}}),
    [](const testing::TestParamInfo<PlanCase>& info) { return std::string(info.param.name); });

TEST(RetentionPlan, ABackupTheHistoryDoesNotListDecidesNothing)
{
    const auto history = historyOf({{'D', 20, "/b/v1.bak"}, {'D', 0, "/b/v2.bak"}});
    EXPECT_FALSE(RetentionPlan::of(history, BackupKind::Full, "/b/v3.bak", 7));
    // Of another kind into that file is not it either.
    EXPECT_FALSE(RetentionPlan::of(history, BackupKind::Differential, "/b/v2.bak", 7));
    EXPECT_FALSE(RetentionPlan::of({}, BackupKind::Full, "/b/v2.bak", 7));
}

TEST(RetentionPlan, TheCutOffIsTheBackupsOwnFinishDaysEarlierAcrossMonthsAndYears)
{
    std::vector<RecordedBackup> history = historyOf({{'D', 0, "/b/v.bak"}});
    history[0].finished = "2027-03-01 00:15:07";
    EXPECT_EQ(RetentionPlan::of(history, BackupKind::Full, "/b/v.bak", 1)->cutoff, "2027-02-28 00:15:07");
    EXPECT_EQ(RetentionPlan::of(history, BackupKind::Full, "/b/v.bak", 60)->cutoff, "2026-12-31 00:15:07");
}

TEST(RetentionPlan, AFileGoesOnlyWhenItsHeaderHoldsWhatTheHistorySays)
{
    const auto history = historyOf({{'D', 20, "/b/v1.bak"}, {'D', 0, "/b/v2.bak"}});
    const RetentionPlan plan = *RetentionPlan::of(history, BackupKind::Full, "/b/v2.bak", 7);
    ASSERT_EQ(plan.files.size(), 1u);
    const OldBackupFile& old = plan.files[0];
    const BackupSetHeader recorded{
        .type = 1, .database = "Vendite", .finished = dayOf(20), .firstLsn = "100", .lastLsn = "150"};
    EXPECT_TRUE(plan.headerAgrees({recorded}, old, BackupKind::Full, "VENDITE"));

    auto changed = [&](auto change) {
        BackupSetHeader set = recorded;
        change(set);
        return plan.headerAgrees({set}, old, BackupKind::Full, "Vendite");
    };
    EXPECT_FALSE(changed([](BackupSetHeader& s) { s.database = "Magazzino"; }));
    EXPECT_FALSE(changed([](BackupSetHeader& s) { s.type = 5; }));
    EXPECT_FALSE(changed([](BackupSetHeader& s) { s.finished = dayOf(0); }));
    EXPECT_FALSE(changed([](BackupSetHeader& s) { s.lastLsn = "250"; }));
    // A set appended since, or nothing at all, keeps the file.
    BackupSetHeader appended = recorded;
    appended.firstLsn = "300";
    EXPECT_FALSE(plan.headerAgrees({recorded, appended}, old, BackupKind::Full, "Vendite"));
    EXPECT_FALSE(plan.headerAgrees({}, old, BackupKind::Full, "Vendite"));
}

} // namespace
} // namespace quorvane
