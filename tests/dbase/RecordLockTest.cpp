#include "dbase/RecordLock.h"
#include "errors/DatabaseError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <functional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using quorvane::RecordLock;

namespace {

// A shared lock as another reader of the table would take it: the product
// itself only ever waits for shared locks.
bool tryLockShared(int fd, std::uint64_t offset, std::uint64_t length)
{
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// Beyond the end of the file, where tables keep their lock bytes.
constexpr std::uint64_t far = 0x40000000;

void send(int pipeEnd, char byte)
{
    while (write(pipeEnd, &byte, 1) != 1)
        if (errno != EINTR)
            _exit(3);
}

// The next byte from the pipe; 0 once the writer has gone.
char receive(int pipeEnd)
{
    char byte = 0;
    ssize_t got;
    while ((got = read(pipeEnd, &byte, 1)) < 0 && errno == EINTR) {
    }
    return got == 1 ? byte : '\0';
}

bool hasByteWaiting(int pipeEnd)
{
    pollfd waiting{pipeEnd, POLLIN, 0};
    return poll(&waiting, 1, 0) == 1 && (waiting.revents & POLLIN);
}

} // namespace

class RecordLockTest : public testing::Test {
protected:
    void SetUp() override { std::ofstream(path_, std::ios::binary) << std::string(64, 'r'); }

    void TearDown() override
    {
        for (int fd : fds_)
            close(fd);
    }

    // A separate opening of the table, as another window or process makes.
    int openTable()
    {
        const int fd = open(path_.c_str(), O_RDWR | O_CLOEXEC);
        EXPECT_GE(fd, 0) << path_;
        fds_.push_back(fd);
        return fd;
    }

    void closeTable(int fd)
    {
        std::erase(fds_, fd);
        close(fd);
    }

    // Runs `child` in a forked process with pipes both ways; its exit status is
    // what `child` returns (3 when it threw).
    pid_t runChild(const std::function<int(int fromParent, int toParent)>& child, int& toChild, int& fromChild)
    {
        int down[2];
        int up[2];
        EXPECT_EQ(pipe(down), 0);
        EXPECT_EQ(pipe(up), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            close(down[1]);
            close(up[0]);
            int status = 3;
            try {
                status = child(down[0], up[1]);
            } catch (...) {
            }
            _exit(status);
        }
        close(down[0]);
        close(up[1]);
        toChild = down[1];
        fromChild = up[0];
        fds_.push_back(toChild);
        fds_.push_back(fromChild);
        return pid;
    }

    static int exitStatus(pid_t pid)
    {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    quorvane::test::TempDir dir_;
    std::string path_ = dir_.file("list.srv");
    std::vector<int> fds_;
};

enum class Held { Shared, Exclusive };

struct ConflictCase {
    const char* name;
    Held held;
    std::uint64_t heldOffset, heldLength;
    Held wanted;
    std::uint64_t offset, length;
    bool granted;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const ConflictCase& c, std::ostream* out) { *out << c.name; }

class RecordLockConflicts : public RecordLockTest, public testing::WithParamInterface<ConflictCase> {};

// Two openings in one process behave as two programs would.
TEST_P(RecordLockConflicts, BetweenTwoOpeningsOfTheTable)
{
    const auto& c = GetParam();
    const int holder = openTable();
    const int other = openTable();
    const auto take = [](Held kind, int fd, std::uint64_t offset, std::uint64_t length) {
        return kind == Held::Exclusive ? RecordLock::tryLockExclusive(fd, offset, length)
                                       : tryLockShared(fd, offset, length);
    };
    ASSERT_TRUE(take(c.held, holder, c.heldOffset, c.heldLength));

    EXPECT_EQ(take(c.wanted, other, c.offset, c.length), c.granted);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RecordLockConflicts,
    testing::Values(ConflictCase{"ExclusiveBlocksExclusive", Held::Exclusive, far, 1, Held::Exclusive, far, 1, false},
                    ConflictCase{"ExclusiveBlocksShared", Held::Exclusive, far, 1, Held::Shared, far, 1, false},
                    ConflictCase{"SharedBlocksExclusive", Held::Shared, far, 1, Held::Exclusive, far, 1, false},
                    ConflictCase{"SharedAllowsShared", Held::Shared, far, 1, Held::Shared, far, 1, true},
                    ConflictCase{"OverlapOnLastByte", Held::Exclusive, 10, 5, Held::Exclusive, 14, 3, false},
                    ConflictCase{"OverlapOnFirstByte", Held::Exclusive, 10, 5, Held::Exclusive, 7, 4, false},
                    ConflictCase{"AdjacentAfter", Held::Exclusive, 10, 5, Held::Exclusive, 15, 5, true},
                    ConflictCase{"AdjacentBefore", Held::Exclusive, 10, 5, Held::Exclusive, 5, 5, true},
                    ConflictCase{"Enclosing", Held::Exclusive, far + 7, 1, Held::Shared, far, 100, false}),
    [](const testing::TestParamInfo<ConflictCase>& testCase) { return std::string(testCase.param.name); });

// Locks of one opening never conflict with each other, whichever descriptor of
// it takes them: a shared lock turns exclusive in place.
TEST_F(RecordLockTest, AnOpeningDoesNotConflictWithItself)
{
    const int holder = openTable();
    const int other = openTable();
    const int duplicate = dup(holder);
    ASSERT_GE(duplicate, 0);
    fds_.push_back(duplicate);

    ASSERT_TRUE(tryLockShared(holder, far, 1));
    EXPECT_TRUE(RecordLock::tryLockExclusive(holder, far, 1));
    EXPECT_TRUE(RecordLock::tryLockExclusive(duplicate, far, 1));
    EXPECT_FALSE(tryLockShared(other, far, 1));
}

TEST_F(RecordLockTest, UnlockFreesExactlyTheRangeGiven)
{
    const int holder = openTable();
    const int other = openTable();
    ASSERT_TRUE(RecordLock::tryLockExclusive(holder, far, 10));

    RecordLock::unlock(holder, far, 5);
    EXPECT_TRUE(RecordLock::tryLockExclusive(other, far, 5));
    EXPECT_FALSE(RecordLock::tryLockExclusive(other, far + 5, 1));
    RecordLock::unlock(holder, far + 5, 5);
    EXPECT_TRUE(RecordLock::tryLockExclusive(other, far + 5, 5));
}

// Closing the opening drops its locks; a duplicate descriptor keeps the
// opening, and so the locks, alive.
TEST_F(RecordLockTest, ClosingTheOpeningReleasesItsLocks)
{
    const int holder = openTable();
    const int other = openTable();
    ASSERT_TRUE(RecordLock::tryLockExclusive(holder, far, 1));
    const int duplicate = dup(holder);
    ASSERT_GE(duplicate, 0);
    fds_.push_back(duplicate);

    closeTable(holder);
    EXPECT_FALSE(RecordLock::tryLockExclusive(other, far, 1));
    closeTable(duplicate);
    EXPECT_TRUE(RecordLock::tryLockExclusive(other, far, 1));
}

// Another process's lock conflicts with ours, and ends with that process even
// though it never unlocks.
TEST_F(RecordLockTest, AnotherProcessesLockHoldsUntilItEnds)
{
    const int mine = openTable();
    int toChild = -1;
    int fromChild = -1;
    const pid_t child = runChild(
        [this](int fromParent, int toParent) {
            const int own = open(path_.c_str(), O_RDWR);
            if (own < 0 || !RecordLock::tryLockExclusive(own, far, 1))
                return 1;
            send(toParent, 'L');
            receive(fromParent); // stay until the parent has looked
            return 0;
        },
        toChild, fromChild);
    ASSERT_EQ(receive(fromChild), 'L');

    EXPECT_FALSE(RecordLock::tryLockExclusive(mine, far, 1));
    EXPECT_FALSE(tryLockShared(mine, far, 1));
    send(toChild, 'q');
    ASSERT_EQ(exitStatus(child), 0);
    EXPECT_TRUE(RecordLock::tryLockExclusive(mine, far, 1));
}

struct WaitCase {
    const char* name;
    Held held;
    Held wanted;
};

void PrintTo(const WaitCase& c, std::ostream* out) { *out << c.name; }

class RecordLockWaits : public RecordLockTest, public testing::WithParamInterface<WaitCase> {};

// The waiting calls return once the holder lets go, and not before: the parent
// tells the child it is about to unlock, and the child checks that it was told
// by the time its lock came.
TEST_P(RecordLockWaits, UntilTheHolderLetsGo)
{
    const auto& c = GetParam();
    const int holder = openTable();
    if (c.held == Held::Exclusive)
        ASSERT_TRUE(RecordLock::tryLockExclusive(holder, far, 1));
    else
        ASSERT_TRUE(tryLockShared(holder, far, 1));
    int toChild = -1;
    int fromChild = -1;
    const pid_t child = runChild(
        [this, &c](int fromParent, int toParent) {
            const int own = open(path_.c_str(), O_RDWR);
            if (own < 0)
                return 1;
            send(toParent, 'S');
            constexpr std::chrono::seconds longEnough{30};
            bool taken = c.wanted == Held::Exclusive ? RecordLock::lockExclusiveWithin(own, far, 1, longEnough)
                                                     : RecordLock::lockSharedWithin(own, far, 1, longEnough);
            send(toParent, !taken ? 'T' : hasByteWaiting(fromParent) ? 'G' : 'E');
            return 0;
        },
        toChild, fromChild);
    ASSERT_EQ(receive(fromChild), 'S');

    send(toChild, 'U');
    RecordLock::unlock(holder, far, 1);
    EXPECT_EQ(receive(fromChild), 'G') << "the lock came before the holder let go";
    EXPECT_EQ(exitStatus(child), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLockWaits,
                         testing::Values(WaitCase{"ExclusiveBehindExclusive", Held::Exclusive, Held::Exclusive},
                                         WaitCase{"SharedBehindExclusive", Held::Exclusive, Held::Shared},
                                         WaitCase{"ExclusiveBehindShared", Held::Shared, Held::Exclusive}),
                         [](const testing::TestParamInfo<WaitCase>& testCase) {
                             return std::string(testCase.param.name);
                         });

// A holder that never lets go stalls the waiting call only so long.
TEST_P(RecordLockWaits, GivesUpWhenTheHolderKeepsIt)
{
    const auto& c = GetParam();
    const int holder = openTable();
    const int waiter = openTable();
    if (c.held == Held::Exclusive)
        ASSERT_TRUE(RecordLock::tryLockExclusive(holder, far, 1));
    else
        ASSERT_TRUE(tryLockShared(holder, far, 1));
    constexpr std::chrono::milliseconds patience{50};
    EXPECT_FALSE(c.wanted == Held::Exclusive ? RecordLock::lockExclusiveWithin(waiter, far, 1, patience)
                                             : RecordLock::lockSharedWithin(waiter, far, 1, patience));
    RecordLock::unlock(holder, far, 1);
    EXPECT_TRUE(c.wanted == Held::Exclusive ? RecordLock::lockExclusiveWithin(waiter, far, 1, patience)
                                            : RecordLock::lockSharedWithin(waiter, far, 1, patience));
}

TEST_F(RecordLockTest, RefusesEmptyAndOversizedRangesAndBadDescriptors)
{
    const int fd = openTable();
    EXPECT_THROW(RecordLock::tryLockExclusive(fd, far, 0), std::invalid_argument);
    EXPECT_THROW(RecordLock::tryLockExclusive(fd, UINT64_MAX, 1), std::invalid_argument);
    EXPECT_THROW(RecordLock::tryLockExclusive(fd, 1, INT64_MAX), std::invalid_argument);
    try {
        RecordLock::tryLockExclusive(-1, far, 1);
        FAIL() << "locked through no descriptor";
    } catch (const quorvane::DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), "Locking part of the table failed: Bad file descriptor.");
    }
}
