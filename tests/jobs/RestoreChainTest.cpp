// What a restore works out before it sends anything: the chain of backups
// from the server's history, the moment typed, the scratch database's
// name, and where the files of a database restored under a new name go.

#include "jobs/RestoreChain.h"
#include "errors/DatabaseError.h"
#include "jobs/FileRelocation.h"
#include "jobs/ScratchDatabase.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace quorvane {
namespace {

BackupSetRecord set(std::int64_t id, BackupKind kind, const char* first, const char* last, const char* checkpoint,
                    const char* base, const char* finished, std::vector<std::string> files = {})
{
    BackupSetRecord record;
    record.id = id;
    record.kind = kind;
    record.firstLsn = *Lsn::of(first);
    record.lastLsn = *Lsn::of(last);
    record.checkpointLsn = *Lsn::of(checkpoint);
    record.databaseBackupLsn = *Lsn::of(base);
    record.finished = std::string("2026-12-14 ") + finished;
    record.files = files.empty() ? std::vector<std::string>{"D:\\b\\" + std::to_string(id) + ".bak"} : files;
    return record;
}

// A night's full backup, the log backups of the day, a differential at
// half past one (on the full backup: its database backup LSN is the full
// backup's checkpoint).
const BackupSetRecord kFull = set(1, BackupKind::Full, "100", "110", "105", "0", "00:00:00");
const BackupSetRecord kLog1 = set(2, BackupKind::Log, "90", "200", "105", "105", "01:00:00");
const BackupSetRecord kDiff = set(3, BackupKind::Differential, "190", "210", "195", "105", "01:30:00");
const BackupSetRecord kLog2 = set(4, BackupKind::Log, "200", "300", "105", "105", "02:00:00");
const BackupSetRecord kLog3 = set(5, BackupKind::Log, "300", "400", "105", "105", "03:00:00");
const std::vector<BackupSetRecord> kDay{kFull, kLog1, kDiff, kLog2, kLog3};

struct ChainCase {
    const char* name;
    std::vector<BackupSetRecord> history;
    std::optional<std::string> stopAt;
    std::vector<std::int64_t> restored; // the sets' ids, in order; empty: refused
    std::optional<std::string> stoppedAt;
    Problem refusal = Problem::None;
};

void PrintTo(const ChainCase& c, std::ostream* os) { *os << c.name; }

class RestoreChain : public testing::TestWithParam<ChainCase> {};

TEST_P(RestoreChain, TakesTheBackupsTheMomentNeedsOrSaysWhyNone)
{
    const ChainCase& c = GetParam();
    try {
        const RestorePlan plan = planRestore("Vendite", c.history, c.stopAt);
        std::vector<std::int64_t> ids;
        for (const BackupSetRecord& restored : plan.sets)
            ids.push_back(restored.id);
        EXPECT_EQ(ids, c.restored);
        EXPECT_EQ(plan.stopAt, c.stoppedAt);
        EXPECT_EQ(c.refusal, Problem::None);
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.failure().problem, c.refusal) << e.what();
        EXPECT_EQ(e.failure().name, "Vendite");
        EXPECT_TRUE(c.restored.empty()) << e.what();
    }
}

const BackupSetRecord kCopyOnlyFull = set(6, BackupKind::Full, "310", "320", "315", "105", "02:30:00");
const BackupSetRecord kStripedFull =
    set(7, BackupKind::Full, "310", "320", "315", "105", "02:30:00", {"D:\\b\\a.bak", "E:\\b\\b.bak"});

INSTANTIATE_TEST_SUITE_P(
    Cases, RestoreChain,
    testing::Values(
        ChainCase{"WithoutAMomentTheLatestDifferentialThenEveryLogAfterIt", kDay, std::nullopt, {1, 3, 4, 5}},
        ChainCase{"AMomentBetweenTwoLogsStopsInTheLaterOne",
                  kDay,
                  "2026-12-14 02:30:00",
                  {1, 3, 4, 5},
                  "2026-12-14 02:30:00"},
        ChainCase{"AMomentBeforeTheDifferentialTakesTheLogsFromTheFullBackup",
                  kDay,
                  "2026-12-14 01:10:00",
                  {1, 2, 4},
                  "2026-12-14 01:10:00"},
        ChainCase{"TheFullBackupsOwnEndNeedsNoLog", kDay, "2026-12-14 00:00:00", {1}},
        ChainCase{"AMomentBeforeEveryFullBackupHasNone",
                  kDay,
                  "2026-12-13 23:00:00",
                  {},
                  std::nullopt,
                  Problem::NoFullBackupInHistory},
        ChainCase{"AMomentPastTheLastLogIsNotReached",
                  kDay,
                  "2026-12-14 04:00:00",
                  {},
                  std::nullopt,
                  Problem::PointNotReached},
        ChainCase{"AMissingLogBreaksTheChain",
                  {kFull, kLog1, kDiff, kLog3},
                  std::nullopt,
                  {},
                  std::nullopt,
                  Problem::LogChainBroken},
        ChainCase{"ACopyOnlyFullBackupIsNoBaseOfADifferential",
                  {kFull, kLog1, kDiff, kLog2, kCopyOnlyFull, kLog3},
                  std::nullopt,
                  {6, 5}},
        ChainCase{"AStripedNewerFullBackupGivesWayToAnOlderOne",
                  {kFull, kLog1, kDiff, kLog2, kStripedFull, kLog3},
                  std::nullopt,
                  {1, 3, 4, 5}},
        ChainCase{
            "AStripedOnlyFullBackupIsRefused", {kStripedFull}, std::nullopt, {}, std::nullopt, Problem::BackupStriped},
        ChainCase{
            "AnEmptyHistoryHoldsNoFullBackup", {}, std::nullopt, {}, std::nullopt, Problem::NoFullBackupInHistory}));

TEST(RestoreChainGap, NamesTheLsnReachedAndWhereTheNextLogStarts)
{
    try {
        planRestore("Vendite", {kFull, kLog1, kDiff, kLog3}, std::nullopt);
        FAIL() << "a chain with a gap was planned";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.failure().value, "210");
        EXPECT_EQ(e.failure().detail, "300");
        EXPECT_EQ(e.failure().file, "D:\\b\\5.bak");
    }
}

TEST(NormalizedMoment, TakesMinutesOrSecondsAndRefusesAnythingElse)
{
    EXPECT_EQ(normalizedMoment("2026-12-14 10:30"), "2026-12-14 10:30:00");
    EXPECT_EQ(normalizedMoment("2026-12-14T10:30:05"), "2026-12-14 10:30:05");
    for (const char* wrong : {"2026-12-14", "14/12/2026 10:30", "2026-13-14 10:30", "2026-12-14 24:00",
                              "2026-12-14 10:30:05x", "2026-12-14 10:60", ""}) {
        try {
            normalizedMoment(wrong);
            ADD_FAILURE() << wrong << " was taken";
        } catch (const DatabaseError& e) {
            EXPECT_EQ(e.failure().problem, Problem::StopAtInvalid) << wrong;
            EXPECT_EQ(e.failure().value, wrong);
        }
    }
}

TEST(ScratchDatabase, ANewNameEachTimeFoundAgainOnlyForItsOwnDatabase)
{
    const std::string one = scratchNameFor("Vendite");
    const std::string two = scratchNameFor("Vendite");
    EXPECT_NE(one, two);
    EXPECT_EQ(one.rfind("quorvane_test_restore_", 0), 0u);
    EXPECT_TRUE(isScratchNameOf(one, "Vendite"));
    EXPECT_TRUE(isScratchNameOf(two, "Vendite"));
    EXPECT_FALSE(isScratchNameOf(one, "vendite"));
    EXPECT_FALSE(isScratchNameOf(one, "Acquisti"));
    EXPECT_FALSE(isScratchNameOf(one + "0", "Vendite"));
    EXPECT_FALSE(isScratchNameOf(one.substr(0, one.size() - 1), "Vendite"));
    std::string upper = one;
    upper.back() = 'A';
    EXPECT_FALSE(isScratchNameOf(upper, "Vendite"));
    EXPECT_FALSE(isScratchNameOf("Vendite", "Vendite"));
}

struct RelocationCase {
    const char* name;
    DefaultFolders folders;
    std::vector<std::string> physical;
};

void PrintTo(const RelocationCase& c, std::ostream* os) { *os << c.name; }

class FileRelocationPlaces : public testing::TestWithParam<RelocationCase> {};

// A primary and a second data file, a full-text catalog, the log and a
// second log, in the order the backup lists them.
TEST_P(FileRelocationPlaces, EachFileInItsKindsFolderNamedAfterTheNewDatabase)
{
    const RelocationCase& c = GetParam();
    const std::vector<BackedUpFile> files{{"Vendite", "C:\\old\\Vendite.mdf", 'D', 1},
                                          {"Vendite_log", "C:\\old\\Vendite_log.ldf", 'L', 2},
                                          {"Vendite_2", "C:\\old\\Vendite_2.ndf", 'D', 3},
                                          {"Testo", "C:\\old\\ft", 'F', 4},
                                          {"Vendite_log2", "C:\\old\\Vendite_log2.ldf", 'L', 5}};
    const std::vector<FileMove> moves = relocatedFiles(files, c.folders, "Copia");
    ASSERT_EQ(moves.size(), files.size());
    for (std::size_t n = 0; n < files.size(); ++n) {
        EXPECT_EQ(moves[n].logicalName, files[n].logicalName);
        EXPECT_EQ(moves[n].physicalName, c.physical[n]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileRelocationPlaces,
    testing::Values(RelocationCase{"WindowsFoldersAsTheServerNamesThem",
                                   {"D:\\Data\\", "L:\\Log\\"},
                                   {"D:\\Data\\Copia.mdf", "L:\\Log\\Copia_log.ldf", "D:\\Data\\Copia_3.ndf",
                                    "D:\\Data\\Copia_4", "L:\\Log\\Copia_log_5.ldf"}},
                    RelocationCase{"WindowsFoldersWithoutTheirSeparator",
                                   {"D:\\Data", "L:"},
                                   {"D:\\Data\\Copia.mdf", "L:\\Copia_log.ldf", "D:\\Data\\Copia_3.ndf",
                                    "D:\\Data\\Copia_4", "L:\\Copia_log_5.ldf"}},
                    RelocationCase{"ALinuxServersFolderAndNoLogFolder",
                                   {"/var/opt/mssql/data", std::nullopt},
                                   {"/var/opt/mssql/data/Copia.mdf", "/var/opt/mssql/data/Copia_log.ldf",
                                    "/var/opt/mssql/data/Copia_3.ndf", "/var/opt/mssql/data/Copia_4",
                                    "/var/opt/mssql/data/Copia_log_5.ldf"}}));

TEST(FileRelocation, NeedsADataFolderAndANameThatCanNameFiles)
{
    const std::vector<BackedUpFile> files{{"Vendite", "C:\\old\\Vendite.mdf", 'D', 1}};
    try {
        relocatedFiles(files, {}, "Copia");
        ADD_FAILURE() << "no folder, yet placed";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.failure().problem, Problem::NoDefaultFolder);
    }
    try {
        relocatedFiles(files, {"D:\\Data\\", std::nullopt}, "a/b");
        ADD_FAILURE() << "a name with a separator, yet placed";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.failure().problem, Problem::RestoredNameNotForFileName);
        EXPECT_EQ(e.failure().name, "/");
    }
}

} // namespace
} // namespace quorvane
