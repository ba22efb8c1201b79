// The commands of quorvane-list, run in-process on tables in temporary
// folders, with the password fed through a pipe as standard input would be.

#include "cli/ListCommands.h"
#include "cli/ListConsole.h"
#include "connections/PasswordKeyStore.h"
#include "connections/SavedConnectionsTable.h"
#include "jobs/JobCommandLine.h"
#include "startup/UnattendedRun.h"

#include "Fixtures.h"
#include "RawTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvane::test;

namespace {

struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// quorvane-list with these arguments, `input` waiting on its standard input.
Outcome list(const std::vector<std::string>& args, const std::string& input = {})
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0)
        throw std::runtime_error("no pipe");
    // Every input here fits the pipe's buffer.
    const bool written = write(pipeEnds[1], input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(pipeEnds[1]);
    EXPECT_TRUE(written);
    std::ostringstream out;
    std::ostringstream err;
    quorvane::cli::ListConsole console{out, err, pipeEnds[0]};
    Outcome o;
    o.status = quorvane::cli::runQuorvaneList(args, console);
    close(pipeEnds[0]);
    o.out = out.str();
    o.err = err.str();
    return o;
}

std::string joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const auto& a : args)
        text += a + " ";
    return text;
}

// Writes `value` into the port of the `record`-th row (from 0, in stored
// order), as another dBase program could.
void writePort(const std::filesystem::path& table, std::size_t record, const std::string& value)
{
    const TableLayout t = layoutOf(table.string());
    const Column port = t.columns.at("PORT");
    std::string stored(port.width, ' ');
    stored.replace(port.width - value.size(), value.size(), value);
    writeAt(table.string(), t.headerLength + record * t.recordLength + port.offset, stored);
}

class QuorvaneListCommands : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(list({"init", d_}).status, 0); }

    void add(const std::string& descr, const std::string& host = "h")
    {
        Outcome r = list({"add", "--dir", d_, "--descr", descr, "--host", host, "--password-stdin"}, "pw\n");
        ASSERT_EQ(r.status, 0) << r.err;
    }

    TempDir dir_;
    std::string d_ = dir_.path().string();
};

} // namespace

TEST(QuorvaneListInit, MakesAnOwnerOnlyTableAndRefusesToOverwriteIt)
{
    TempDir dir;
    Outcome r = list({"init", dir.path().string()});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char* name : {"list.srv", "list.mdx"}) {
        struct stat st {};
        ASSERT_EQ(stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
    }
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
    std::string before = readFile(dir.file("list.srv"));
    r = list({"init", dir.path().string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("already exists"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dir.file("list.srv")), before);
    // --if-missing leaves it alone and succeeds; --dir names the folder too.
    for (const auto& args : {std::vector<std::string>{"init", dir.path().string(), "--if-missing"},
                             std::vector<std::string>{"--if-missing", "--dir", dir.path().string(), "init"}}) {
        r = list(args);
        EXPECT_EQ(r.status, 0) << joined(args) << r.err;
    }
    EXPECT_EQ(readFile(dir.file("list.srv")), before);
}

// The folder is not made: a mistyped name would leave a table where nobody
// looks. The message speaks of the table, and nothing is left behind.
TEST(QuorvaneListInit, RefusesAFolderThatIsNotThere)
{
    TempDir dir;
    writeFile(dir.path() / "file", "x");
    const std::string d = dir.path().string();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {d + "/t1", "Cannot create the table \"" + d + "/t1/list.srv\": the folder \"" + d + "/t1\" does not exist."},
        {d + "/t1/t2",
         "Cannot create the table \"" + d + "/t1/t2/list.srv\": the folder \"" + d + "/t1/t2\" does not exist."},
        {d + "/file", "Cannot create the table \"" + d + "/file/list.srv\": \"" + d + "/file\" is not a folder."},
    };
    for (const auto& [folder, message] : cases) {
        for (const auto& args : {std::vector<std::string>{"init", folder},
                                 std::vector<std::string>{"--dir", folder, "init", "--if-missing"}}) {
            Outcome r = list(args);
            EXPECT_EQ(r.status, 1) << joined(args);
            EXPECT_EQ(r.err, "quorvane-list: " + message + "\n");
        }
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"file"});
}

TEST_F(QuorvaneListCommands, AddSetShowRemoveKeepTheTableValidAndThePasswordHidden)
{
    ASSERT_EQ(list({"add", "--dir", d_, "--descr", "Sede", "--host", "srv1\\SQLEXPRESS", "--port", "1433", "--user",
                    "sa", "--password-stdin"},
                   "Segreto1\n")
                  .status,
              0);
    Outcome r = list({"add", "--dir", d_, "--descr", "Archivio", "--host", "arch", "--user", "u", "--password-stdin"},
                     "altro\r\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"set", "--dir", d_, "--descr", "Sede", "--new-descr", "Città", "--port", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"show", "--dir", d_});
    EXPECT_EQ(r.status, 0) << r.err;
    // The instance's backslash is shown doubled, as every backslash.
    EXPECT_EQ(r.out, "Archivio\tarch\t0\tu\nCittà\tsrv1\\SQLEXPRESS\t0\tsa\n");
    EXPECT_EQ(readFile(dir_.file("list.srv")).find("Segreto1"), std::string::npos);
    EXPECT_EQ(runOracle({"check", d_}).status, 0);

    ASSERT_EQ(list({"remove", "--dir", d_, "--descr", "Archivio"}).status, 0);
    EXPECT_EQ(list({"show", "--dir", d_}).out, "Città\tsrv1\\SQLEXPRESS\t0\tsa\n");
    EXPECT_EQ(runOracle({"check", d_}).status, 0);
}

TEST_F(QuorvaneListCommands, OptionsBeforeTheCommandWorkAsAfterIt)
{
    Outcome r = list({"--dir", d_, "add", "--descr", "Sede", "--password-stdin"}, "pw\n");
    ASSERT_EQ(r.status, 0) << r.err;
    r = list({"--dir", d_, "--descr", "Sede", "--host", "h2", "set"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(list({"--dir", d_, "show"}).out, "Sede\th2\t0\t\n");
    ASSERT_EQ(list({"--descr", "Sede", "remove", "--dir", d_}).status, 0);
    EXPECT_EQ(list({"show", "--dir", d_}).out, "");
}

struct BadUse {
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string messagePart;
};

TEST_F(QuorvaneListCommands, BadUseGetsAClearMessageAndChangesNothing)
{
    add("Sede");
    std::string before = readFile(dir_.file("list.srv"));
    const std::vector<BadUse> cases = {
        {{}, "", 2, "a command is missing"},
        {{"frobnicate"}, "", 2, "unknown command"},
        {{"--dir", d_, "frobnicate"}, "", 2, "unknown command frobnicate"},
        {{"add", "--dir", d_}, "", 2, "add needs --descr"},
        {{"add", "--dir", d_, "--descr", "X", "--port", "12ab", "--password-stdin"}, "p\n", 2, "whole number"},
        {{"add", "--dir", d_, "--descr", "X", "--port", "99999999999", "--password-stdin"}, "p\n", 2, "whole number"},
        {{"add", "--dir", d_, "--descr", std::string(51, 'x'), "--password-stdin"}, "p\n", 1, "descr"},
        {{"add", "--dir", d_, "--descr", "X"}, "", 1, "--password-stdin"},
        {{"add", "--dir", d_, "--descr", "X", "--password-stdin"}, "", 1, "no password"},
        {{"set", "--dir", d_, "--descr", "Nessuna", "--host", "h"}, "", 1, "\"Nessuna\""},
        {{"remove", "--dir", d_, "--descr", "sede"}, "", 1, "\"sede\""},
        {{"show", "--dir", d_ + "/missing"}, "", 1, "Open: file not found"},
        {{"show", "--dir", d_, "--password-stdin"}, "", 2, "does not go with"},
        {{"--password-stdin", "show", "--dir", d_}, "", 2, "does not go with"},
        {{"show", "--dir", d_, "--if-missing"}, "", 2, "--if-missing does not go with show"},
        {{"init", d_, "--dir", d_}, "", 2, "init takes its folder once"},
        {{"init"}, "", 2, "init needs the folder"},
        {{"show", "--dir", d_, "extra"}, "", 2, "unexpected argument extra"},
    };
    for (const auto& c : cases) {
        Outcome r = list(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << joined(c.args) << r.err;
        EXPECT_NE(r.err.find(c.messagePart), std::string::npos) << joined(c.args) << r.err;
        EXPECT_EQ(r.err.rfind("quorvane-list: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "") << joined(c.args);
        // A wrong use is answered with the usage too.
        EXPECT_EQ(r.err.find("\nUsage:\n") != std::string::npos, c.status == 2) << joined(c.args);
    }
    EXPECT_EQ(readFile(dir_.file("list.srv")), before);
}

// Text that would read as something else wherever it is listed: line
// breaks, tabs and other controls, bidirectional controls, line and paragraph
// separators, lone surrogates. Refused in what names a saved connection,
// before the table is touched.
TEST_F(QuorvaneListCommands, ControlCharactersInNamesAreRefusedAndNothingIsSaved)
{
    add("Sede");
    const std::string before = readFile(dir_.file("list.srv"));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"--descr", "Sede\tB"},
        {"--descr", "Sede\x1b[2J"},
        {"--descr", "Sede\xC2\x85"},
        {"--descr", "exe.\xE2\x80\xAE"
                    "kab"}, // U+202E: shows as "bak.exe"
        {"--descr", "\xE2\x80\xAA"
                    "Sede"}, // U+202A
        {"--host", "h\xE2\x81\xA6"}, // U+2066
        {"--user", "u\xE2\x81\xA9"}, // U+2069
        {"--descr", "Sede\xE2\x80\xA8"
                    "B"}, // U+2028
        {"--host", "h\xE2\x80\xA9"}, // U+2029
        {"--descr", "Sede\xED\xA0\x80"}, // a lone U+D800, as CESU-8 and WTF-8 write it
        {"--user", "\xED\xBF\xBF"}, // a lone U+DFFF
    };
    for (const auto& [option, value] : cases) {
        std::vector<std::string> args = {"add", "--dir", d_, "--password-stdin", option, value};
        if (option != "--descr")
            args.insert(args.end(), {"--descr", "Nuova"});
        Outcome r = list(args, "pw\n");
        EXPECT_EQ(r.status, 2) << joined(args);
        EXPECT_EQ(r.err.rfind("quorvane-list: " + option +
                                  " must not hold line breaks, tabs or other control "
                                  "characters\n",
                              0),
                  0u)
            << r.err;
        args = {"set", "--dir", d_, "--descr", "Sede", option == "--descr" ? "--new-descr" : option, value};
        r = list(args);
        EXPECT_EQ(r.status, 2) << joined(args);
    }
    EXPECT_EQ(readFile(dir_.file("list.srv")), before);
    EXPECT_EQ(list({"show", "--dir", d_}).out, "Sede\th\t0\t\n");
}

// A description that would read as another one is refused too; a host or
// a user may hold such a character, shown escaped.
TEST_F(QuorvaneListCommands, RefusesDescriptionsWithCharactersThatShowAsNothing)
{
    add("Sede");
    const std::string before = readFile(dir_.file("list.srv"));
    for (const std::string& descr : {"Sede\xE2\x80\x8B", "\xEF\xBB\xBFSede",
                                     "Se\xD8\x9C"
                                     "de"}) {
        for (std::vector<std::string> args :
             {std::vector<std::string>{"add", "--dir", d_, "--password-stdin", "--descr", descr},
              std::vector<std::string>{"set", "--dir", d_, "--descr", "Sede", "--new-descr", descr}}) {
            const Outcome r = list(args, "pw\n");
            EXPECT_EQ(r.status, 2) << joined(args);
            EXPECT_NE(r.err.find("must not hold characters that show as nothing"), std::string::npos) << r.err;
        }
    }
    EXPECT_EQ(readFile(dir_.file("list.srv")), before);
    ASSERT_EQ(list({"set", "--dir", d_, "--descr", "Sede", "--user", "u\xE2\x80\x8D"}).status, 0);
    EXPECT_EQ(list({"show", "--dir", d_}).out, "Sede\th\t0\tu\\u200d\n");
}

// Another program may have stored anything: show prints each row on its
// line, tabs only between the values, nothing a terminal would act on.
TEST_F(QuorvaneListCommands, ShowEscapesControlCharactersInStoredValues)
{
    {
        quorvane::SavedConnectionsTable table;
        table.setFileName(dir_.file("list.srv"));
        table.open();
        table.append();
        table.setFieldText("descr", "A\tB\nC");
        table.setFieldText("host", std::string("h\0\x1b[2J\\x", 8));
        table.setFieldText("user", "u\xE2\x80\xAE\xE2\x80\xA8\xC2\x9B");
        table.post();
    }
    add("Z\xC3\xA0", "srv1\\SQLEXPRESS");
    Outcome r = list({"show", "--dir", d_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "A\\tB\\nC\th\\x00\\x1b[2J\\x\t0\tu\\u202e\\u2028\\u009b\n"
                     "Z\xC3\xA0\tsrv1\\SQLEXPRESS\t0\t\n");
}

// Only a command that seals a password makes the key of the saved
// passwords: reading with none (show, the unattended run) leaves none
// behind, and a sealed password then cannot be read, as on another machine.
TEST_F(QuorvaneListCommands, OnlySealingAPasswordMakesAKeyFile)
{
    add("Sede");
    const std::string keyFile = quorvane::PasswordKeyStore::forThisUser().keyFilePath();
    ASSERT_TRUE(std::filesystem::remove(keyFile));

    Outcome r = list({"show", "--dir", d_});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Sede\th\t0\t\n");
    EXPECT_FALSE(std::filesystem::exists(keyFile));

    std::ostringstream out, errors;
    const quorvane::UnattendedRun run(dir_.file("list.srv"),
                                      quorvane::backupJobOf({"Sede", "master", "/srv/master.bak"}));
    EXPECT_EQ(run.run(out, errors), quorvane::ExitStatus::TableFailed);
    EXPECT_NE(errors.str().find("The saved password of \"Sede\" cannot be read on this machine"), std::string::npos)
        << errors.str();
    EXPECT_FALSE(std::filesystem::exists(keyFile));

    add("Altra");
    EXPECT_TRUE(std::filesystem::exists(keyFile));
}

TEST(QuorvaneListHelp, HelpAndVersionPrintOnStandardOutputAndSucceed)
{
    for (const auto& args : {std::vector<std::string>{"--help"}, std::vector<std::string>{"-h"},
                             std::vector<std::string>{"add", "--help"}}) {
        Outcome r = list(args);
        EXPECT_EQ(r.status, 0) << joined(args);
        EXPECT_EQ(r.out.rfind("Usage:\n  quorvane-list init DIR", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("Exit status: 0 done, 1 failed"), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    Outcome r = list({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("quorvane-list 1.", 0), 0u) << r.out;
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "");
}

// A port another dBase program wrote as something else than a number stops
// nothing: every row is listed, the value as it is stored, each bad one
// named on standard error, and the status says that not all was well.
TEST_F(QuorvaneListCommands, ShowListsEveryRowWhenAPortIsNotANumber)
{
    add("A", "ha");
    add("B", "hb");
    add("C", "hc");
    writePort(dir_.path() / "list.srv", 0, "12a");
    writePort(dir_.path() / "list.srv", 2, "1.5");
    Outcome r = list({"show", "--dir", d_});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "A\tha\t12a\t\nB\thb\t0\t\nC\thc\t1.5\t\n");
    EXPECT_EQ(r.err, "quorvane-list: row 1 (\"A\"), column \"port\": \"12a\" is not a valid integer; shown as "
                     "stored.\n"
                     "quorvane-list: row 3 (\"C\"), column \"port\": \"1.5\" is not a valid integer; shown as "
                     "stored.\n");
}

// What the system said when it refused to open the table is part of the
// message: here a link that leads back to itself, which even root cannot
// open (a read-only file for a writer is the everyday case: see the bad
// input tests, which run it as another user than root).
TEST_F(QuorvaneListCommands, ATableTheSystemRefusesToOpenIsReportedWithTheReason)
{
    std::filesystem::remove(dir_.path() / "list.srv");
    std::filesystem::create_symlink(dir_.path() / "list.srv", dir_.path() / "list.srv");
    const std::string message =
        "quorvane-list: Unable to open file \"" + dir_.file("list.srv") + "\": Too many levels of symbolic links.\n";
    for (const auto& args : {std::vector<std::string>{"show", "--dir", d_},
                             std::vector<std::string>{"remove", "--dir", d_, "--descr", "A"}}) {
        Outcome r = list(args);
        EXPECT_EQ(r.status, 1) << joined(args);
        EXPECT_EQ(r.err, message);
    }
}
