// A crash while the table is being saved: a forked child makes the changes
// through the program's own table code and is killed just before its n-th
// file change, for every n until it gets through. After each crash the table
// must open, show every row saved before it intact, the row being saved whole
// or not at all, in description order, and come out of the next writable
// opening valid for the independent dBase reader.

#include "FileChanges.h"
#include "SavedRows.h"
#include "TableChecks.h"

#include "Fixtures.h"

#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// One saving step of a script: a new row, a row changed (found by its
// description), or a row deleted.
struct Step {
    enum class Kind { Add, Change, Remove };
    Kind kind;
    std::string target; // description of the row changed or removed
    TypedConnection row; // the new values
};

Step add(TypedConnection row) { return {Step::Kind::Add, {}, std::move(row)}; }
Step change(std::string target, TypedConnection row) { return {Step::Kind::Change, std::move(target), std::move(row)}; }
Step removal(std::string target) { return {Step::Kind::Remove, std::move(target), {}}; }

TypedConnection row(const std::string& descr, const std::string& host = "h", int port = 1433)
{
    return {descr, host, port, "u-" + descr, "pw-" + descr};
}

// The rows the table should hold after `steps`, in description order.
std::vector<TypedConnection> expectedAfter(std::vector<TypedConnection> rows, const std::vector<Step>& steps)
{
    for (const Step& s : steps) {
        auto target =
            std::find_if(rows.begin(), rows.end(), [&](const TypedConnection& r) { return r.descr == s.target; });
        if (s.kind == Step::Kind::Add)
            rows.push_back(s.row);
        else if (s.kind == Step::Kind::Change)
            *target = s.row;
        else
            rows.erase(target);
    }
    return inDescrOrder(rows);
}

// As the windows and quorvane-list save.
void perform(SavedConnectionsTable& table, const Step& s)
{
    if (s.kind == Step::Kind::Add) {
        table.append();
        setSavedConnection(table, s.row);
        table.post();
        return;
    }
    moveToDescription(table, s.target);
    if (s.kind == Step::Kind::Remove)
        return table.remove();
    table.edit();
    setSavedConnection(table, s.row);
    table.post();
}

// The step a forked child has reached, kept where the parent still reads it
// after the child was killed.
class SharedStep {
public:
    SharedStep()
    {
        void* page = mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED)
            throw std::runtime_error("mmap failed");
        value_ = static_cast<volatile int*>(page);
        *value_ = -1;
    }
    ~SharedStep() { munmap(const_cast<int*>(value_), sizeof(int)); }
    SharedStep(const SharedStep&) = delete;
    SharedStep& operator=(const SharedStep&) = delete;

    void set(int step) { *value_ = step; }
    int get() const { return *value_; }

private:
    volatile int* value_ = nullptr;
};

struct CrashOutcome {
    bool killed = false;
    int step = -1; // the step in flight when killed; -1: still opening
    std::string failure;
};

// Runs `work` in a child that is killed just before its n-th file change.
CrashOutcome runKilledBeforeChange(unsigned n, const std::function<void(SharedStep&)>& work)
{
    SharedStep step;
    pid_t child = fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        FileChanges::killBeforeChange(n);
        try {
            work(step);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child failed at step %d: %s\n", step.get(), e.what());
            _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return {true, step.get(), {}};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {false, step.get(), {}};
    return {false, step.get(), "the child failed with status " + std::to_string(status)};
}

class CrashWhileSaving : public testing::Test {
protected:
    void SetUp() override { FileChanges::skipFlushes(true); }
    void TearDown() override { FileChanges::skipFlushes(false); }

    // The table every run starts from.
    void createStart(const std::vector<TypedConnection>& rows) { createOwnerOnlyTable(start_.path(), rows); }

    // The start table grown by the program's own code, one row after the
    // other in the order given, so that its index blocks are filled and split
    // as the program fills and splits them; then the rows named in `thinned`
    // are deleted again. Answers the rows left.
    std::vector<TypedConnection> growStart(const std::vector<TypedConnection>& rows,
                                           const std::vector<std::string>& thinned = {})
    {
        createOwnerOnlyTable(start_.path(), {});
        SavedConnectionsTable table;
        openTableIn(table, start_.path());
        std::vector<Step> steps;
        for (const TypedConnection& r : rows)
            steps.push_back(add(r));
        for (const std::string& descr : thinned)
            steps.push_back(removal(descr));
        for (const Step& s : steps)
            perform(table, s);
        return expectedAfter({}, steps);
    }

    // The index's size and the page of its tag's root, to tell that a script
    // split or merged blocks.
    std::pair<std::size_t, uint32_t> indexShape(const std::filesystem::path& dir) const
    {
        std::string mdx = readFile(dir / "list.mdx");
        constexpr std::size_t kTagHeaderAt = 4 * 512; // as dBase and the program lay out a new index
        uint32_t root = 0;
        for (int i = 3; i >= 0; --i)
            root = root << 8 | static_cast<unsigned char>(mdx.at(kTagHeaderAt + static_cast<std::size_t>(i)));
        return {mdx.size(), root};
    }

    void copyStart(const std::filesystem::path& dir) const
    {
        for (const auto& entry : std::filesystem::directory_iterator(start_.path()))
            std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
    }

    // Kills `work` before each of its file changes in turn, each time on a
    // fresh copy of the start table, and checks what it left; `rowsBefore`
    // gives the rows saved before a step (the step `work` reports when done
    // stands for all of them). Answers how many crashes were made.
    unsigned crashAtEveryChange(const std::function<void(const std::filesystem::path&, SharedStep&)>& work,
                                const std::function<std::vector<TypedConnection>(int step)>& rowsBefore)
    {
        for (unsigned n = 1; n < 5000; ++n) {
            TempDir dir;
            copyStart(dir.path());
            CrashOutcome outcome = runKilledBeforeChange(n, [&](SharedStep& step) { work(dir.path(), step); });
            EXPECT_EQ(outcome.failure, "");
            if (!outcome.killed) {
                // It got through: the table holds all of its work.
                expectReadableAndRepaired(dir.path(), rowsBefore(outcome.step), rowsBefore(outcome.step));
                return n - 1;
            }
            SCOPED_TRACE("killed before change " + std::to_string(n) + ", in step " + std::to_string(outcome.step));
            expectReadableAndRepaired(dir.path(), rowsBefore(outcome.step), rowsBefore(outcome.step + 1));
            if (HasFailure())
                return n;
        }
        ADD_FAILURE() << "the work never finished";
        return 0;
    }

    TempDir start_;
};

std::vector<TypedConnection> startRows()
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < 48; i += 2) {
        std::ostringstream descr;
        descr << "Conn " << (i < 10 ? "0" : "") << i;
        rows.push_back(row(descr.str(), "host" + std::to_string(i)));
    }
    return rows;
}

} // namespace

TEST_F(CrashWhileSaving, EveryRowSurvivesAKillAtAnyWriteOfAddsChangesAndDeletes)
{
    const std::vector<TypedConnection> start = startRows();
    createStart(start);
    // New rows at the front, the back and between others; a description
    // changed so the row moves; a change that leaves the key; deletions of
    // the first and last rows. No block splits here: see the tests below.
    const std::vector<Step> script = {
        add(row("Conn 05")),
        add(row("Aaa first")),
        add(row("Zzz last")),
        change("Conn 10", row("Conn 99 moved")),
        change("Conn 12", row("Conn 12", "another host", 2000)),
        removal("Aaa first"),
        removal("Conn 46"),
        add(row("Conn 07")),
        add(row("Conn 09")),
        add(row("Conn 11")),
        add(row("Conn 13")),
        add(row("Conn 15")),
        add(row("Conn 17")),
        change("Conn 20", row("Conn 01 moved up")),
        removal("Conn 14"),
        add(row("Conn 14")),
    };
    auto rowsBefore = [&](int step) {
        return expectedAfter(start, std::vector<Step>(script.begin(), script.begin() + std::max(step, 0)));
    };
    unsigned crashes = crashAtEveryChange(
        [&](const std::filesystem::path& dir, SharedStep& step) {
            SavedConnectionsTable table;
            openTableIn(table, dir);
            for (std::size_t i = 0; i < script.size(); ++i) {
                step.set(static_cast<int>(i));
                perform(table, script[i]);
            }
            step.set(static_cast<int>(script.size()));
        },
        rowsBefore);
    // Each step writes its record and at least one index block.
    EXPECT_GE(crashes, 2 * script.size());
}

TEST_F(CrashWhileSaving, AKillWhileTheIndexIsRebuiltLeavesEveryRowReadable)
{
    std::vector<TypedConnection> rows = startRows();
    createStart(rows);
    // An index that lacks a saved row and still holds a deleted one, as
    // another program's crash may leave it: the next writable opening
    // rebuilds it, and that is what is killed here.
    std::string oldIndex = folderContents(start_.path())["list.mdx"];
    {
        SavedConnectionsTable table;
        openTableIn(table, start_.path());
        perform(table, add(row("Conn 03")));
        perform(table, removal("Conn 30"));
    }
    std::ofstream(start_.path() / "list.mdx", std::ios::binary | std::ios::trunc) << oldIndex;
    const std::vector<TypedConnection> live = expectedAfter(rows, {add(row("Conn 03")), removal("Conn 30")});

    unsigned crashes = crashAtEveryChange(
        [&](const std::filesystem::path& dir, SharedStep& step) {
            step.set(0);
            SavedConnectionsTable table;
            openTableIn(table, dir);
        },
        [&](int) { return live; });
    EXPECT_GE(crashes, live.size());
}

namespace {

std::string numbered(int i)
{
    char descr[16];
    std::snprintf(descr, sizeof descr, "Conn %04d", i);
    return descr;
}

// Runs `script` on a copy of the start table, killed before each of its file
// changes in turn (see crashAtEveryChange).
std::function<void(const std::filesystem::path&, SharedStep&)> running(const std::vector<Step>& script)
{
    return [&script](const std::filesystem::path& dir, SharedStep& step) {
        SavedConnectionsTable table;
        openTableIn(table, dir);
        for (std::size_t i = 0; i < script.size(); ++i) {
            step.set(static_cast<int>(i));
            perform(table, script[i]);
        }
        step.set(static_cast<int>(script.size()));
    };
}

} // namespace

// A block holds 18 keys, and a block split keeps the smaller half: 162 rows
// added in order leave 17 leaves under the root, the last one full. The
// script's first add splits that leaf, and its tenth splits the leaf again
// and with it the root, which then holds 18 children plus the new one.
TEST_F(CrashWhileSaving, EveryRowSurvivesAKillAtAnyWriteOfALeafSplitAndARootSplit)
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < 162; ++i)
        rows.push_back(row(numbered(i)));
    const std::vector<TypedConnection> start = growStart(rows);
    std::vector<Step> script;
    for (int i = 162; i < 172; ++i)
        script.push_back(add(row(numbered(i))));
    script.push_back(change(numbered(0), row("Conn 9999 moved to the end")));
    script.push_back(removal(numbered(100)));
    auto rowsBefore = [&](int step) {
        return expectedAfter(start, std::vector<Step>(script.begin(), script.begin() + std::max(step, 0)));
    };
    unsigned crashes = crashAtEveryChange(running(script), rowsBefore);
    // Each add writes its record, the count and a block; the two splits
    // write 4 and 6 more.
    EXPECT_GE(crashes, 3 * 10u + 10u);

    // The script did split a leaf (one new block) and the root (a leaf, an
    // interior block and the new root).
    TempDir done;
    copyStart(done.path());
    auto [sizeBefore, rootBefore] = indexShape(done.path());
    SharedStep unused;
    running(script)(done.path(), unused);
    auto [sizeAfter, rootAfter] = indexShape(done.path());
    EXPECT_EQ(sizeAfter - sizeBefore, 4u * 1024u);
    EXPECT_NE(rootAfter, rootBefore);
}

// 172 rows added in order split the root: its left child keeps ten leaves,
// its right child gets nine. Thinned out, the right child holds two leaves of
// one row each. Deleting the row of the second leaf leaves the right child
// with one child and no key: the left child takes that child over, and the
// root, left with one child, hands over to the left child.
TEST_F(CrashWhileSaving, EveryRowSurvivesAKillAtAnyWriteOfAMerge)
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < 172; ++i)
        rows.push_back(row(numbered(i)));
    std::vector<std::string> thinned;
    for (int i = 90; i < 172; ++i)
        if (i != 153 && i != 162)
            thinned.push_back(numbered(i));
    const std::vector<TypedConnection> start = growStart(rows, thinned);
    const std::vector<Step> script = {
        removal(numbered(162)), removal(numbered(153)), add(row(numbered(153))), change(numbered(5), row("Conn 0152")),
        removal(numbered(0)),
    };
    auto rowsBefore = [&](int step) {
        return expectedAfter(start, std::vector<Step>(script.begin(), script.begin() + std::max(step, 0)));
    };
    crashAtEveryChange(running(script), rowsBefore);

    TempDir done;
    copyStart(done.path());
    auto rootBefore = indexShape(done.path()).second;
    SharedStep unused;
    running(script)(done.path(), unused);
    EXPECT_NE(indexShape(done.path()).second, rootBefore);
}
