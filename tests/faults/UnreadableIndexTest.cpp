// An index this user may not open, as root leaves it after rebuilding it
// beside another user's table: readers order the rows themselves, as for a
// damaged index, and go on; a writer says why it cannot write and whose the
// index is, and changes nothing. A rebuilt index keeps the old one's owner
// and group, so that an administrator's rebuild takes it from nobody.
//
// Permission bits do not stop root, so as root the cases run in a child that
// becomes the user `nobody`, to whom the table is given; as another user,
// list.mdx loses every permission instead.

#include "SavedRows.h"
#include "TableChecks.h"

#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::vector<TypedConnection> rows()
{
    return {{"Milano", "h1", 1, "u", "p"},
            {"Bari", "h2", 2, "u", "p"},
            {"Torino", "h3", 3, "u", "p"},
            {"Ancona", "h4", 4, "u", "p"}};
}

std::string descriptions(const std::vector<TypedConnection>& rows)
{
    std::string out;
    for (const TypedConnection& r : rows)
        out += r.descr + ",";
    return out;
}

struct Nobody {
    uid_t uid = 0;
    gid_t gid = 0;
};

Nobody nobody()
{
    const passwd* pw = ::getpwnam("nobody");
    return pw ? Nobody{pw->pw_uid, pw->pw_gid} : Nobody{};
}

// Gives the folder and the table (not the index) to `nobody`.
void giveTableToNobody(const std::filesystem::path& dir)
{
    Nobody n = nobody();
    ASSERT_NE(n.uid, 0u) << "no user nobody";
    ASSERT_EQ(::chown(dir.c_str(), n.uid, n.gid), 0);
    ASSERT_EQ(::chown((dir / "list.srv").c_str(), n.uid, n.gid), 0);
}

// Runs `body` in a child process, as `nobody` when this process is root,
// and answers what it returned (or why it failed).
std::string inChild(const std::function<std::string()>& body)
{
    int out[2];
    if (::pipe(out) != 0)
        return "no pipe";
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        std::string result;
        Nobody n = nobody();
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(n.gid) != 0 || ::setuid(n.uid) != 0))
            result = "cannot become nobody";
        else
            try {
                result = body();
            } catch (const std::exception& e) {
                result = std::string("failed: ") + e.what();
            }
        (void)!::write(out[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string result;
    char buffer[512];
    ssize_t got;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0)
        result.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    ::waitpid(pid, nullptr, 0);
    return result;
}

// Whether the child's user reaches the table at all (TMPDIR may be a folder
// only root may pass through).
bool childReachesTable(const std::filesystem::path& dir)
{
    std::string table = (dir / "list.srv").string();
    return inChild([&] { return std::string(::access(table.c_str(), R_OK | W_OK) == 0 ? "yes" : "no"); }) == "yes";
}

std::string presentedByAReader(const std::filesystem::path& dir)
{
    SavedConnectionsTable reader;
    reader.setFileName((dir / "list.srv").string());
    reader.setReadOnly(true);
    reader.open();
    return descriptions(presentedRows(reader));
}

std::string writerOutcome(const std::filesystem::path& dir)
{
    try {
        SavedConnectionsTable writer;
        openTableIn(writer, dir);
        writer.append();
        setSavedConnection(writer, {"Nuova", "h", 1, "u", ""});
        writer.post();
        return "saved";
    } catch (const DatabaseError& e) {
        return e.what();
    }
}

std::string ownerOf(const std::filesystem::path& file)
{
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0)
        return "?";
    const passwd* pw = ::getpwuid(st.st_uid);
    const group* gr = ::getgrgid(st.st_gid);
    return std::string(pw ? pw->pw_name : "?") + ":" + (gr ? gr->gr_name : "?");
}

} // namespace

TEST(UnreadableIndex, ReadersOrderTheRowsThemselvesAndAWriterSaysWhyItCannotWrite)
{
    TempDir dir;
    createOwnerOnlyTable(dir.path(), rows());
    std::filesystem::path index = dir.path() / "list.mdx";
    if (::geteuid() == 0)
        giveTableToNobody(dir.path());
    else
        std::filesystem::permissions(index, std::filesystem::perms::none);
    if (!childReachesTable(dir.path()))
        GTEST_SKIP() << "nobody cannot reach " << dir.path() << "; set TMPDIR to a folder every user may pass through";
    auto before = folderContents(dir.path());
    std::string mode = ::geteuid() == 0 ? "0600" : "0000";

    EXPECT_EQ(inChild([&] { return presentedByAReader(dir.path()); }), descriptions(inDescrOrder(rows())));
    EXPECT_EQ(inChild([&] { return writerOutcome(dir.path()); }), "Cannot write the index \"" + index.string() +
                                                                      "\": Permission denied (it belongs to " +
                                                                      ownerOf(index) + ", mode " + mode + ").");
    EXPECT_TRUE(folderContents(dir.path()) == before) << "the files changed";
}

TEST(UnreadableIndex, ARebuiltIndexKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root may give the rebuilt index to another user";
    TempDir dir;
    createOwnerOnlyTable(dir.path(), rows());
    std::filesystem::path index = dir.path() / "list.mdx";
    giveTableToNobody(dir.path());
    if (!childReachesTable(dir.path()))
        GTEST_SKIP() << "nobody cannot reach " << dir.path() << "; set TMPDIR to a folder every user may pass through";
    Nobody n = nobody();
    ASSERT_EQ(::chown(index.c_str(), n.uid, n.gid), 0);
    // An index whose header is cut short: root's writer rebuilds it.
    std::filesystem::resize_file(index, 600);

    SavedConnectionsTable rootWriter;
    openTableIn(rootWriter, dir.path());
    struct stat st {};
    ASSERT_EQ(::stat(index.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, n.uid);
    EXPECT_EQ(st.st_gid, n.gid);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    EXPECT_EQ(inChild([&] { return writerOutcome(dir.path()); }), "saved");
    std::vector<TypedConnection> withNew = rows();
    withNew.push_back({"Nuova", "h", 1, "u", ""});
    EXPECT_EQ(inChild([&] { return presentedByAReader(dir.path()); }), descriptions(inDescrOrder(withNew)));
}
