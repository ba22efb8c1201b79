// The saved-connections table shared with other processes: a row being
// changed is locked against them, a row they changed since it was looked up
// is not changed blindly, and a table they hold too long is busy.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "SavedConnectionsTableSetup.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "dbase/RecordLock.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

// --- two processes ----------------------------------------------------------------------

TEST(SavedConnectionsTableLocks, RowEditedByAnotherProcessIsLockedOthersAreNot)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SavedConnectionsTable holder;
        openTableIn(holder, dir.path());
        holder.edit(); // row "a" stays locked until we are told to go
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    SavedConnectionsTable t;
    openTableIn(t, dir.path()); // a reader opens while the writer holds its row
    try {
        t.edit();
        FAIL() << "edit of a locked row succeeded";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Record locked.");
    }
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    EXPECT_THROW(t.remove(), DatabaseError);
    t.next();
    t.edit();
    t.setFieldText("host", "mine");
    t.post();
    EXPECT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    // The OS released the dead holder's lock.
    t.first();
    EXPECT_NO_THROW(t.edit());
}

// --- a row that changed between its lookup and its change ----------------------------

// Two tables on one file stand for two programs: `found` has looked the row
// "X" up, then `other` changes it, then `found` changes it in its turn. Its
// record lock is taken only now, so nothing stopped the other change.
struct Meanwhile {
    std::string name;
    std::function<void(SavedConnectionsTable&)> otherChange;
    std::function<void(SavedConnectionsTable&)> change;
    std::string error;
};

void PrintTo(const Meanwhile& c, std::ostream* out) { *out << c.name; }

class RowChangedMeanwhile : public testing::TestWithParam<Meanwhile> {};

void renameTo(SavedConnectionsTable& t, const std::string& descr)
{
    t.edit();
    t.setFieldText("descr", descr);
    t.post();
}

void setHost(SavedConnectionsTable& t, const std::string& host)
{
    t.edit();
    t.setFieldText("host", host);
    t.post();
}

const std::string renamedMeanwhile =
    "The saved connection \"X\" was changed meanwhile by another program (it is now \"Y\"): nothing was changed.";
const std::string deletedMeanwhile =
    "The saved connection \"X\" was deleted meanwhile by another program: nothing was changed.";

TEST_P(RowChangedMeanwhile, IsRefusedNamingTheRowAndNothingIsChanged)
{
    TempDir dir;
    createTable(dir, {"X|h|0|u|p", "Z|h|0|u|p"});
    SavedConnectionsTable found;
    openTableIn(found, dir.path());
    moveToDescription(found, "X");
    SavedConnectionsTable other;
    openTableIn(other, dir.path());
    moveToDescription(other, "X");
    GetParam().otherChange(other);
    const std::vector<std::string> before = runOracle({"dump", dir.path().string()}).lines;

    try {
        GetParam().change(found);
        FAIL() << "a change landed on a row that changed meanwhile";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().error);
    }
    EXPECT_EQ(found.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines, before);
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
    // The lock was let go: the other program can go on with the row.
    if (other.presentedCount() > 0) {
        EXPECT_NO_THROW(setHost(other, "again"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowChangedMeanwhile,
                         testing::Values(Meanwhile{"RenamedThenEdited", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { setHost(t, "mine"); }, renamedMeanwhile},
                                         Meanwhile{"RenamedThenRenamed", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { renameTo(t, "W"); }, renamedMeanwhile},
                                         Meanwhile{"RenamedThenDeleted", [](auto& o) { renameTo(o, "Y"); },
                                                   [](auto& t) { t.remove(); }, renamedMeanwhile},
                                         Meanwhile{"DeletedThenEdited", [](auto& o) { o.remove(); },
                                                   [](auto& t) { setHost(t, "mine"); }, deletedMeanwhile},
                                         Meanwhile{"DeletedThenRenamed", [](auto& o) { o.remove(); },
                                                   [](auto& t) { renameTo(t, "W"); }, deletedMeanwhile},
                                         Meanwhile{"DeletedThenDeleted", [](auto& o) { o.remove(); },
                                                   [](auto& t) { t.remove(); }, deletedMeanwhile}),
                         [](const testing::TestParamInfo<Meanwhile>& info) { return info.param.name; });

// A row still described as it was found is still that row: the change goes
// on, from what the file holds now.
TEST(SavedConnectionsTableLocks, ARowChangedMeanwhileButStillSoDescribedIsChangedFromItsNewValues)
{
    TempDir dir;
    createTable(dir, {"X|h|0|u|p", "Z|h|0|u|p"});
    SavedConnectionsTable found;
    openTableIn(found, dir.path());
    SavedConnectionsTable other;
    openTableIn(other, dir.path());
    setHost(other, "theirs");

    found.edit();
    EXPECT_EQ(found.fieldText("host"), "theirs");
    found.setFieldText("user", "mine");
    found.post();
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0).substr(0, 18), "X|theirs|0|mine|QV");

    setHost(other, "again");
    found.remove();
    EXPECT_EQ(descriptions(found), std::vector<std::string>{"Z"});
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.size(), 1u);
}

// Another copy of the program that keeps the table's lock (hung, or behind a
// stalled network file system) makes a save give up after a while, changing
// nothing, instead of waiting for ever.
TEST(SavedConnectionsTableLocks, ATableHeldTooLongIsBusyAndNothingIsChanged)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.setLockPatience(std::chrono::milliseconds(200));
    int ready[2], done[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(done), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int fd = open(dir.file("list.srv").c_str(), O_RDWR);
        char c = RecordLock::tryLockExclusive(fd, SavedConnectionsTable::kTableLockByte, 1) ? 1 : 0;
        (void)!write(ready[1], &c, 1);
        // Held until told, or for ten seconds at most.
        pollfd told{done[0], POLLIN, 0};
        poll(&told, 1, 10000);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 1);

    const std::string table = readFile(dir.file("list.srv"));
    const std::string index = readFile(dir.file("list.mdx"));
    const std::string busy = "The table \"" + dir.file("list.srv") +
                             "\" is busy: another program is using it. Nothing was changed; try again.";
    t.edit();
    t.setFieldText("descr", "z");
    try {
        t.post();
        FAIL() << "saved while another program held the table";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), busy);
    }
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    t.cancel();
    t.append();
    t.setFieldText("descr", "nuova");
    EXPECT_THROW(t.post(), DatabaseError);
    t.cancel();
    EXPECT_THROW(t.remove(), DatabaseError);
    EXPECT_EQ(t.recordCount(), 2);
    SavedConnectionsTable other;
    other.setLockPatience(std::chrono::milliseconds(100));
    other.setFileName(dir.file("list.srv"));
    try {
        other.open();
        FAIL() << "opened while another program held the table";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), busy);
    }
    EXPECT_EQ(readFile(dir.file("list.srv")), table);
    EXPECT_EQ(readFile(dir.file("list.mdx")), index);

    EXPECT_EQ(write(done[1], &c, 1), 1);
    int status = 0;
    waitpid(child, &status, 0);
    t.edit();
    t.setFieldText("descr", "z");
    EXPECT_NO_THROW(t.post());
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"b", "z"}));
}
