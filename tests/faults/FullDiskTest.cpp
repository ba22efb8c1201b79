// A write that fails while a row is saved (a full disk, an I/O error): for
// every write of an add, a change and a delete in turn, that write fails with
// ENOSPC. The save must fail with a message naming the file and saying the
// disk is full; nothing is rebuilt; the table and its index are byte for byte
// as before the change, and the independent reader finds them valid and
// holding the rows they held. Saving again once the disk has room makes the
// change exactly once.

#include "FileChanges.h"
#include "SavedRows.h"
#include "TableChecks.h"

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <optional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

TypedConnection row(const std::string& descr, const std::string& host = "h")
{
    return {descr, host, 1433, "u-" + descr, "pw-" + descr};
}

std::string numbered(int i)
{
    char descr[16];
    std::snprintf(descr, sizeof descr, "Conn %04d", i);
    return descr;
}

// One saving action as the window and quorvane-list make it.
struct Save {
    std::string name;
    std::function<void(SavedConnectionsTable&)> run;
    std::function<void(std::vector<TypedConnection>&)> expect; // what it does to the rows
};

Save adding(const TypedConnection& added)
{
    return {"add " + added.descr,
            [added](SavedConnectionsTable& t) {
                t.append();
                setSavedConnection(t, added);
                t.post();
            },
            [added](std::vector<TypedConnection>& rows) { rows.push_back(added); }};
}

Save changing(const std::string& target, const TypedConnection& changed)
{
    return {"change " + target,
            [target, changed](SavedConnectionsTable& t) {
                moveToDescription(t, target);
                t.edit();
                setSavedConnection(t, changed);
                t.post();
            },
            [target, changed](std::vector<TypedConnection>& rows) {
                *std::find_if(rows.begin(), rows.end(), [&](const TypedConnection& r) { return r.descr == target; }) =
                    changed;
            }};
}

Save deleting(const std::string& target)
{
    return {"delete " + target,
            [target](SavedConnectionsTable& t) {
                moveToDescription(t, target);
                t.remove();
            },
            [target](std::vector<TypedConnection>& rows) {
                std::erase_if(rows, [&](const TypedConnection& r) { return r.descr == target; });
            }};
}

// The table's bytes without the date of its last change (header bytes 1-3),
// which taking a change back writes again.
std::map<std::string, std::string> withoutChangeDate(std::map<std::string, std::string> files)
{
    std::string& table = files["list.srv"];
    if (table.size() > 4)
        table.replace(1, 3, "...");
    return files;
}

class FullDisk : public testing::Test {
protected:
    void SetUp() override { FileChanges::skipFlushes(true); }
    void TearDown() override
    {
        FileChanges::failWrite(0, 0);
        FileChanges::skipFlushes(false);
    }

    // The start table, grown by the program's own code so its index blocks
    // are filled and split as the program does.
    void grow(const std::vector<TypedConnection>& rows)
    {
        createOwnerOnlyTable(start_.path(), {});
        SavedConnectionsTable table;
        openTableIn(table, start_.path());
        for (const TypedConnection& r : rows)
            adding(r).run(table);
        startRows_ = inDescrOrder(rows);
    }

    // Fails the n-th write of `save` for every n until it gets through;
    // answers how many writes it took.
    unsigned failEveryWrite(const Save& save)
    {
        SCOPED_TRACE(save.name);
        for (unsigned n = 1; n < 200; ++n) {
            TempDir dir;
            for (const auto& entry : std::filesystem::directory_iterator(start_.path()))
                std::filesystem::copy_file(entry.path(), dir.path() / entry.path().filename());
            const auto before = withoutChangeDate(folderContents(dir.path()));
            const OracleResult dumpBefore = runOracle({"dump", dir.path().string()});

            std::optional<DatabaseError> failure;
            FileChanges::startRecording();
            {
                SavedConnectionsTable table;
                openTableIn(table, dir.path());
                FileChanges::failWrite(n, ENOSPC);
                try {
                    save.run(table);
                } catch (const DatabaseError& error) {
                    failure = error;
                }
            }
            const bool struck = FileChanges::writeFailed();
            FileChanges::failWrite(0, 0);
            const std::vector<FileCall> calls = FileChanges::stopRecording();

            if (!struck) {
                EXPECT_FALSE(failure) << failure->what();
                expectSavedOnce(dir.path(), save);
                return n - 1;
            }
            SCOPED_TRACE("write " + std::to_string(n) + " failed");
            expectClearRefusal(failure, dir.path());
            expectNothingRebuilt(calls);
            EXPECT_EQ(withoutChangeDate(folderContents(dir.path())), before);
            const OracleResult check = runOracle({"check", dir.path().string()});
            EXPECT_EQ(check.status, 0) << testing::PrintToString(check.lines) << check.err;
            EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines, dumpBefore.lines);

            // Once there is room again, the same save makes its change once.
            {
                SavedConnectionsTable table;
                openTableIn(table, dir.path());
                save.run(table);
            }
            expectSavedOnce(dir.path(), save);
            if (HasFailure())
                return n;
        }
        ADD_FAILURE() << "the save never got through";
        return 0;
    }

    void expectClearRefusal(const std::optional<DatabaseError>& failure, const std::filesystem::path& dir)
    {
        ASSERT_TRUE(failure) << "the failed write was reported as success";
        EXPECT_EQ(failure->kind(), ErrorKind::Io);
        EXPECT_TRUE(failure->failure().diskFull());
        const std::string message = failure->what();
        const bool namesFile = message.find("\"" + (dir / "list.srv").string() + "\"") != std::string::npos ||
                               message.find("\"" + (dir / "list.mdx").string() + "\"") != std::string::npos;
        EXPECT_TRUE(namesFile) << message;
        EXPECT_NE(message.find("the disk is full"), std::string::npos) << message;
    }

    static void expectNothingRebuilt(const std::vector<FileCall>& calls)
    {
        for (const FileCall& call : calls) {
            EXPECT_NE(call.kind, FileCall::Kind::Rename) << call.path;
            EXPECT_EQ(call.path.find(".rebuild"), std::string::npos) << call.path;
        }
    }

    void expectSavedOnce(const std::filesystem::path& dir, const Save& save)
    {
        std::vector<TypedConnection> expected = startRows_;
        save.expect(expected);
        expected = inDescrOrder(expected);
        SavedConnectionsTable reader;
        reader.setFileName((dir / "list.srv").string());
        reader.setReadOnly(true);
        reader.open();
        EXPECT_EQ(presentedRows(reader), expected);
        const OracleResult check = runOracle({"check", dir.string()});
        EXPECT_EQ(check.status, 0) << testing::PrintToString(check.lines) << check.err;
    }

    TempDir start_;
    std::vector<TypedConnection> startRows_;
};

} // namespace

TEST_F(FullDisk, AFailedWriteOfAnAddAChangeOrADeleteLeavesTableAndIndexAsTheyWere)
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < 40; i += 2)
        rows.push_back(row(numbered(i)));
    grow(rows);
    const std::vector<Save> saves = {
        adding(row(numbered(11))),
        changing(numbered(10), row(numbered(99))), // the key moves
        changing(numbered(12), row(numbered(12), "other")), // the key stays
        deleting(numbered(20)),
    };
    for (const Save& save : saves)
        EXPECT_GE(failEveryWrite(save), 1u) << save.name;
}

// 162 rows added in order leave the last of 17 leaves full: the next add
// splits it, growing the file by a block, which a failed write must take
// back too.
TEST_F(FullDisk, AFailedWriteOfABlockSplitLeavesTheIndexAsItWas)
{
    std::vector<TypedConnection> rows;
    for (int i = 0; i < 162; ++i)
        rows.push_back(row(numbered(i)));
    grow(rows);
    EXPECT_GE(failEveryWrite(adding(row(numbered(162)))), 5u);
}
