// What must reach the disk before what, for a power cut rather than a
// killed process: the kernel may write a file's blocks in any order unless a
// flush stands between them. Read from the calls the table code makes.

#include "FileChanges.h"
#include "SavedRows.h"
#include "TableChecks.h"

#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "connections/TableFactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string nameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// Position of the first call at or after `from` that `matches`; calls.size() if none.
template <typename Match>
std::size_t findCall(const std::vector<FileCall>& calls, std::size_t from, Match matches)
{
    auto it =
        std::find_if(calls.begin() + static_cast<std::ptrdiff_t>(std::min(from, calls.size())), calls.end(), matches);
    return static_cast<std::size_t>(it - calls.begin());
}

bool flushes(const FileCall& c, const std::string& file)
{
    return c.kind == FileCall::Kind::Flush && nameOf(c.path) == file;
}

std::string describe(const std::vector<FileCall>& calls)
{
    static const char* kinds[] = {"write", "flush", "rename", "remove", "open"};
    std::string text;
    for (const FileCall& c : calls)
        text += std::string(kinds[static_cast<int>(c.kind)]) + " " + nameOf(c.path) + " @" + std::to_string(c.offset) +
                " +" + std::to_string(c.size) + (c.target.empty() ? "" : " -> " + nameOf(c.target)) + "\n";
    return text;
}

void openWritable(SavedConnectionsTable& table, const TempDir& dir) { openTableIn(table, dir.path()); }

} // namespace

TEST(WriteOrder, ANewRecordReachesTheDiskBeforeTheCountThatAdmitsIt)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), {{"Sede", "h", 1, "u", "p"}});
    SavedConnectionsTable table;
    openWritable(table, dir);
    table.append();
    table.setFieldText("descr", "Nuova");
    FileChanges::startRecording();
    table.post();
    std::vector<FileCall> calls = FileChanges::stopRecording();

    // The record with its end-of-file mark lies past the header; the count
    // is at byte 4, written with the date before it from byte 1.
    std::size_t record = findCall(calls, 0, [](const FileCall& c) {
        return c.kind == FileCall::Kind::Write && nameOf(c.path) == "list.srv" && c.offset > 32;
    });
    std::size_t count = findCall(calls, record, [](const FileCall& c) {
        return c.kind == FileCall::Kind::Write && nameOf(c.path) == "list.srv" && c.offset == 1;
    });
    ASSERT_LT(count, calls.size()) << describe(calls);
    std::size_t flush = findCall(calls, record, [](const FileCall& c) { return flushes(c, "list.srv"); });
    EXPECT_LT(flush, count) << describe(calls);
}

TEST(WriteOrder, ARebuiltIndexReachesTheDiskBeforeItTakesTheOldOnesPlace)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), {{"Sede", "h", 1, "u", "p"}, {"Archivio", "h", 1, "u", "p"}});
    std::string oldIndex = folderContents(dir.path())["list.mdx"];
    {
        SavedConnectionsTable table;
        openWritable(table, dir);
        table.append();
        table.setFieldText("descr", "Nuova");
        table.post();
    }
    std::ofstream(dir.path() / "list.mdx", std::ios::binary | std::ios::trunc) << oldIndex;

    FileChanges::startRecording();
    {
        SavedConnectionsTable table;
        openWritable(table, dir); // notices the missing key and rebuilds
    }
    std::vector<FileCall> calls = FileChanges::stopRecording();

    std::size_t rename = findCall(calls, 0, [](const FileCall& c) {
        return c.kind == FileCall::Kind::Rename && nameOf(c.path) == "list.mdx.rebuild" &&
               nameOf(c.target) == "list.mdx";
    });
    ASSERT_LT(rename, calls.size()) << describe(calls);
    std::size_t lastWrite = 0;
    for (std::size_t i = 0; i < rename; ++i)
        if (calls[i].kind == FileCall::Kind::Write && nameOf(calls[i].path) == "list.mdx.rebuild")
            lastWrite = i;
    std::size_t flush = findCall(calls, lastWrite, [](const FileCall& c) { return flushes(c, "list.mdx.rebuild"); });
    EXPECT_LT(flush, rename) << describe(calls);
    // The rename itself is made durable: the folder is flushed after it.
    std::size_t folderFlush = findCall(calls, rename, [&](const FileCall& c) {
        return c.kind == FileCall::Kind::Flush && std::filesystem::path(c.path) == dir.path();
    });
    EXPECT_LT(folderFlush, calls.size()) << describe(calls);
}

TEST(WriteOrder, ANewTableIsInItsFolderOnDisk)
{
    TempDir dir;
    FileChanges::startRecording();
    TableFactory::createEmpty(dir.path().string());
    std::vector<FileCall> calls = FileChanges::stopRecording();
    std::size_t table = findCall(
        calls, 0, [](const FileCall& c) { return c.kind == FileCall::Kind::Write && nameOf(c.path) == "list.srv"; });
    ASSERT_LT(table, calls.size()) << describe(calls);
    std::size_t folderFlush = findCall(calls, table, [&](const FileCall& c) {
        return c.kind == FileCall::Kind::Flush && std::filesystem::path(c.path) == dir.path();
    });
    EXPECT_LT(folderFlush, calls.size()) << describe(calls);
}

// The rebuilt index is made exclusively and owner-only, then written,
// flushed and renamed without anything opening it again by its name, which
// another program could have put another file under.
TEST(WriteOrder, ARebuiltIndexIsOpenedOnceOwnerOnlyAndGetsTheTablesPermissions)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), {{"Sede", "h", 1, "u", "p"}, {"Archivio", "h", 1, "u", "p"}});
    std::filesystem::permissions(dir.path() / "list.srv", std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::owner_write |
                                                              std::filesystem::perms::group_read);
    std::filesystem::remove(dir.path() / "list.mdx");
    {
        // An empty index file: unreadable as one, so the opening rebuilds it.
        std::ofstream(dir.path() / "list.mdx", std::ios::binary);
    }
    FileChanges::startRecording();
    {
        SavedConnectionsTable table;
        openWritable(table, dir);
    }
    std::vector<FileCall> calls = FileChanges::stopRecording();
    std::vector<FileCall> opens;
    for (const FileCall& c : calls)
        if (c.kind == FileCall::Kind::Open && nameOf(c.path) == "list.mdx.rebuild")
            opens.push_back(c);
    ASSERT_EQ(opens.size(), 1u) << describe(calls);
    EXPECT_EQ(opens[0].size & (O_CREAT | O_EXCL), unsigned(O_CREAT | O_EXCL));
    EXPECT_EQ(opens[0].offset, 0600u);
    struct stat st {};
    ASSERT_EQ(stat((dir.path() / "list.mdx").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}
