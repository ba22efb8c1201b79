// Bad input to the built programs: odd and hostile arguments to the
// unattended backup and to quorvane-list, and a list.srv that is no table
// file. Each gets a clear message on standard error and its exit status, and
// nothing is lost: the table's files stay byte for byte as they were.

#include "SavedRows.h"

#include "Process.h"
#include "SavedConnections.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <unistd.h>

using namespace quorvane::test;

namespace {

const std::map<std::string, std::string> kHeadless = {
    {"DISPLAY", "\x01"}, {"WAYLAND_DISPLAY", "\x01"}, {"QT_QPA_PLATFORM", "\x01"}};

const std::string kLong(10000, 'x');
const std::string kNotUtf8 = "Sede\xff\xfe";
const char* const kNotFound = "Database '%s' does not exist. Make sure that the name is entered correctly.\n"
                              "BACKUP DATABASE is terminating abnormally.\n";

std::string databaseMissing(const std::string& name)
{
    std::string text = kNotFound;
    return "quorvane: " + text.replace(text.find("%s"), 2, name);
}

std::string replaced(std::string text, const std::string& mark, const std::string& with)
{
    for (std::size_t at = 0; (at = text.find(mark, at)) != std::string::npos; at += with.size())
        text.replace(at, mark.size(), with);
    return text;
}

// A list.srv that is no table file.
void tableIsAFolder(const std::filesystem::path& dir)
{
    std::filesystem::remove(dir / "list.srv");
    std::filesystem::create_directory(dir / "list.srv");
}

void tableIsEmpty(const std::filesystem::path& dir) { std::filesystem::resize_file(dir / "list.srv", 0); }

void tableIsReadOnly(const std::filesystem::path& dir)
{
    std::filesystem::permissions(dir / "list.srv", std::filesystem::perms::owner_read);
}

void tableIsADanglingLink(const std::filesystem::path& dir)
{
    std::filesystem::remove(dir / "list.srv");
    std::filesystem::create_symlink(dir / "gone.srv", dir / "list.srv");
}

struct BadInput {
    const char* name;
    std::vector<std::string> argv; // "quorvane" or "quorvane-list" first; <dir>, <disk> stand for folders
    std::string input;
    std::function<void(const std::filesystem::path&)> arrange; // done to the table's folder first
    int status;
    std::string err; // the start of standard error: all of it, but for usage errors the first line
    bool changesTheTable = false;
    bool refusedOnlyWhenNotRoot = false;
    bool refusedBeforeConnecting = false; // the server never hears of the run
};

void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }

std::vector<BadInput> badInputs()
{
    auto asIs = [](const std::filesystem::path&) {};
    const std::string controls = " must not hold line breaks, tabs or other control characters";
    return {
        // The unattended backup: quorvane <description> <database> <file>.
        {"DescriptionWithQuotesBracketsAndSemicolons",
         {"quorvane", "Sede\"; [x] --", "master", "<disk>/x.bak"},
         "",
         asIs,
         3,
         "quorvane: no saved connection is described as \"Sede\"; [x] --\".\n"},
        {"DescriptionWithALineBreak",
         {"quorvane", "Sede\nrm -rf /", "master", "<disk>/x.bak"},
         "",
         asIs,
         3,
         // Written escaped: a line break typed into it cannot start a line.
         "quorvane: no saved connection is described as \"Sede\\nrm -rf /\".\n"},
        {"DescriptionNotUtf8",
         {"quorvane", kNotUtf8, "master", "<disk>/x.bak"},
         "",
         asIs,
         3,
         "quorvane: no saved connection is described as \"Sede\\xff\\xfe\".\n"},
        {"DescriptionOf10000Characters",
         {"quorvane", kLong, "master", "<disk>/x.bak"},
         "",
         asIs,
         3,
         "quorvane: no saved connection is described as \"" + kLong + "\".\n"},
        {"DatabaseWithBracketsQuotesAndSemicolons",
         {"quorvane", "Sede", "x]; DROP DATABASE master; --'", "<disk>/x.bak"},
         "",
         asIs,
         5,
         databaseMissing("x]; DROP DATABASE master; --'")},
        {"DatabaseWithALineBreak",
         {"quorvane", "Sede", "mas\nter", "<disk>/x.bak"},
         "",
         asIs,
         5,
         "quorvane: The database name holds a control character (U+000A).\n",
         false,
         false,
         true},
        {"DatabaseWithAnEscape",
         {"quorvane", "Sede", "mas\x1b[2Jter", "<disk>/x.bak"},
         "",
         asIs,
         5,
         "quorvane: The database name holds a control character (U+001B).\n",
         false,
         false,
         true},
        {"DatabaseNotUtf8",
         {"quorvane", "Sede", "master\xff", "<disk>/x.bak"},
         "",
         asIs,
         5,
         "quorvane: The database name is not valid UTF-8.\n",
         false,
         false,
         true},
        {"DatabaseOf128Characters",
         {"quorvane", "Sede", std::string(128, 'x'), "<disk>/x.bak"},
         "",
         asIs,
         5,
         databaseMissing(std::string(128, 'x'))},
        {"DatabaseOf129Characters",
         {"quorvane", "Sede", std::string(129, 'x'), "<disk>/x.bak"},
         "",
         asIs,
         5,
         "quorvane: The database name is 129 UTF-16 units long; SQL Server allows at most 128.\n",
         false,
         false,
         true},
        {"DatabaseOf10000Characters",
         {"quorvane", "Sede", kLong, "<disk>/x.bak"},
         "",
         asIs,
         5,
         "quorvane: The database name is 10000 UTF-16 units long; SQL Server allows at most 128.\n",
         false,
         false,
         true},
        {"PathWithQuotesAndSemicolons",
         {"quorvane", "Sede", "master", "<disk>/x'; DROP DATABASE master; --.bak"},
         "",
         asIs,
         0,
         ""},
        {"PathNotUtf8",
         {"quorvane", "Sede", "master", "<disk>/x\xff.bak"},
         "",
         asIs,
         5,
         "quorvane: The backup file's path is not valid UTF-8.\n",
         false,
         false,
         true},
        {"PathWithATab",
         {"quorvane", "Sede", "master", "<disk>/x\t.bak"},
         "",
         asIs,
         5,
         "quorvane: The backup file's path holds a control character (U+0009).\n",
         false,
         false,
         true},
        {"PathWithALineBreak",
         {"quorvane", "Sede", "master", "<disk>/x\r\n.bak"},
         "",
         asIs,
         5,
         "quorvane: The backup file's path holds a control character (U+000D).\n",
         false,
         false,
         true},
        {"PathOf10000Characters",
         {"quorvane", "Sede", "master", "<disk>/" + kLong},
         "",
         asIs,
         5,
         "quorvane: Cannot open backup device '<disk>/" + kLong +
             "'. Operating system error 2(The system cannot find the file specified.).\n"
             "BACKUP DATABASE is terminating abnormally.\n"},

        // quorvane-list.
        {"ListTakesQuotesBracketsAndSemicolons",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "Sede \"B\" [2]; --", "--host", "h'; x",
          "--password-stdin"},
         "pw\n",
         asIs,
         0,
         "",
         true},
        {"ListRefusesALineBreakInADescription",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "Sede\nB", "--password-stdin"},
         "pw\n",
         asIs,
         2,
         "quorvane-list: --descr" + controls + "\n"},
        {"ListRefusesATabInAHost",
         {"quorvane-list", "set", "--dir", "<dir>", "--descr", "Sede", "--host", "h\tx"},
         "",
         asIs,
         2,
         "quorvane-list: --host" + controls + "\n"},
        {"ListRefusesADescriptionNotUtf8",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", kNotUtf8, "--password-stdin"},
         "pw\n",
         asIs,
         1,
         "quorvane-list: The text for \"descr\" is not valid UTF-8.\n"},
        {"ListRefusesAPasswordNotUtf8",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "B", "--password-stdin"},
         "pw\xff\n",
         asIs,
         1,
         "quorvane-list: the password is not valid UTF-8\n"},
        {"ListRefusesADescriptionOf10000Characters",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", kLong, "--password-stdin"},
         "pw\n",
         asIs,
         1,
         "quorvane-list: The text for \"descr\" is too long: at most 50 bytes fit.\n"},
        {"ListRefusesAPasswordOf10000Characters",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "B", "--password-stdin"},
         kLong + "\n",
         asIs,
         1,
         "quorvane-list: The protected password does not fit the column \"pass\" (254 bytes): the password is too "
         "long.\n"},
        {"ListFindsNoDescriptionOf10000Characters",
         {"quorvane-list", "remove", "--dir", "<dir>", "--descr", kLong},
         "",
         asIs,
         1,
         "quorvane-list: no saved connection is described as \"" + kLong + "\"\n"},
        {"ListInAFolderOf10000Characters",
         {"quorvane-list", "show", "--dir", "<dir>/" + kLong},
         "",
         asIs,
         1,
         "quorvane-list: Unable to open file \"<dir>/" + kLong + "/list.srv\": File name too long.\n"},

        // A list.srv that is no table.
        {"TableIsAFolderForTheBackup",
         {"quorvane", "Sede", "master", "<disk>/x.bak"},
         "",
         tableIsAFolder,
         2,
         "quorvane: Unable to open file \"<dir>/list.srv\"\n"},
        {"TableIsAFolderForTheList",
         {"quorvane-list", "show", "--dir", "<dir>"},
         "",
         tableIsAFolder,
         1,
         "quorvane-list: Unable to open file \"<dir>/list.srv\"\n"},
        {"TableIsEmptyForTheBackup",
         {"quorvane", "Sede", "master", "<disk>/x.bak"},
         "",
         tableIsEmpty,
         2,
         "quorvane: Invalid DBF file.\n"},
        {"TableIsEmptyForTheList",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "B", "--password-stdin"},
         "pw\n",
         tableIsEmpty,
         1,
         "quorvane-list: Invalid DBF file.\n"},
        {"TableIsReadOnlyForTheBackup", {"quorvane", "Sede", "master", "<disk>/x.bak"}, "", tableIsReadOnly, 0, ""},
        {"TableIsReadOnlyForShow", {"quorvane-list", "show", "--dir", "<dir>"}, "", tableIsReadOnly, 0, ""},
        {"TableIsReadOnlyForAdd",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "B", "--password-stdin"},
         "pw\n",
         tableIsReadOnly,
         1,
         "quorvane-list: Unable to open file \"<dir>/list.srv\": Permission denied.\n",
         false,
         true},
        {"TableIsReadOnlyForRemove",
         {"quorvane-list", "remove", "--dir", "<dir>", "--descr", "Sede"},
         "",
         tableIsReadOnly,
         1,
         "quorvane-list: Unable to open file \"<dir>/list.srv\": Permission denied.\n",
         false,
         true},
        {"TableIsADanglingLinkForTheBackup",
         {"quorvane", "Sede", "master", "<disk>/x.bak"},
         "",
         tableIsADanglingLink,
         2,
         "quorvane: Open: file not found: \"<dir>/list.srv\".\n"},
        {"TableIsADanglingLinkForAdd",
         {"quorvane-list", "add", "--dir", "<dir>", "--descr", "B", "--password-stdin"},
         "pw\n",
         tableIsADanglingLink,
         1,
         "quorvane-list: Open: file not found: \"<dir>/list.srv\".\n"},
        {"TableIsADanglingLinkForInit",
         {"quorvane-list", "init", "<dir>"},
         "",
         tableIsADanglingLink,
         1,
         "quorvane-list: The table \"<dir>/list.srv\" already exists; it is left as it is.\n"},
    };
}

class BadInputTest : public testing::TestWithParam<BadInput> {
protected:
    void SetUp() override
    {
        TdsTestServerOptions options;
        options.logins = {{"sa", "secret"}};
        server_ = std::make_unique<TdsTestServer>(options);
        std::filesystem::copy_file(std::filesystem::path(QUORVANE_BIN_DIR) / "quorvane", dir_.path() / "quorvane");
        writeSavedConnections(dir_.path(), {{"Sede", server_->address(), 0, "sa", "secret"}});
    }

    std::string placed(const std::string& text) const
    {
        return replaced(replaced(text, "<dir>", dir_.path().string()), "<disk>", disk_.path().string());
    }

    std::unique_ptr<TdsTestServer> server_;
    TempDir dir_;
    TempDir disk_;
};

} // namespace

TEST_P(BadInputTest, GetsAClearMessageAndLosesNothing)
{
    const BadInput& c = GetParam();
    if (c.refusedOnlyWhenNotRoot && geteuid() == 0)
        GTEST_SKIP() << "root opens a read-only file for writing all the same; run the tests as another user";
    c.arrange(dir_.path());
    auto files = folderContents(dir_.path());
    files.erase("quorvane");

    std::vector<std::string> argv;
    for (const std::string& a : c.argv)
        argv.push_back(placed(a));
    argv[0] = std::string(QUORVANE_BIN_DIR) + "/" + argv[0];
    if (c.argv[0] == "quorvane")
        argv[0] = (dir_.path() / "quorvane").string();
    ProcessResult r = runProcess(argv, c.input, kHeadless, 120000);

    EXPECT_EQ(r.status, c.status) << r.err;
    std::string expected = placed(c.err);
    if (c.status == 2)
        EXPECT_EQ(r.err.substr(0, expected.size()), expected);
    else
        EXPECT_EQ(r.err, expected);
    auto after = folderContents(dir_.path());
    after.erase("quorvane");
    EXPECT_EQ(after != files, c.changesTheTable);
    if (c.refusedBeforeConnecting) {
        EXPECT_EQ(server_->connectionsAccepted(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInputTest, testing::ValuesIn(badInputs()),
                         [](const testing::TestParamInfo<BadInput>& info) { return std::string(info.param.name); });
