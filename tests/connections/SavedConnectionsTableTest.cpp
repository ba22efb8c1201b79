// The saved-connections table as the windows and the unattended run use it:
// fixtures read as the independent dBase reader reads them, the events, the
// pending-change rules, files that stay valid for other dBase readers, locks
// between two processes, and password storage.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "ScopedVariable.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"
#include "connections/PasswordKeyStore.h"
#include "connections/PasswordVault.h"
#include "dbase/TextCodec.h"
#include "connections/UnreadablePasswordError.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

std::string rowLine(const SavedConnectionsTable& t)
{
    return t.fieldText("descr") + "|" + t.fieldText("host") + "|" + std::to_string(t.fieldInt("port")) + "|" +
           t.fieldText("user") + "|" + t.fieldText("pass") + "|" + t.fieldText("database") + "|" +
           t.fieldText("dbtype");
}

// Every presented row, walked from the first.
std::vector<std::string> allRows(SavedConnectionsTable& t)
{
    std::vector<std::string> rows;
    for (int i = 0; i < t.presentedCount(); ++i) {
        t.moveTo(i);
        rows.push_back(rowLine(t));
    }
    return rows;
}

std::vector<std::string> descriptions(const SavedConnectionsTable& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.presentedCount(); ++i)
        out.push_back(t.descriptionAt(i));
    return out;
}

// The oracle prints raw bytes; ours are decoded (cp1252 text) to UTF-8.
std::string decodedLine(const std::string& line)
{
    TextCodec codec(0x57);
    std::string out;
    std::stringstream in(line);
    std::string field;
    bool firstField = true;
    while (std::getline(in, field, '|')) {
        out += (firstField ? "" : "|") + codec.decode(field);
        firstField = false;
    }
    if (!line.empty() && line.back() == '|')
        out += "|";
    return out;
}

void createTable(const TempDir& dir, const std::vector<std::string>& rows, std::vector<std::string> options = {})
{
    std::vector<std::string> args{"create", dir.path().string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), rows.begin(), rows.end());
    OracleResult r = runOracle(args);
    ASSERT_EQ(r.status, 0) << r.err;
}

void openIn(SavedConnectionsTable& t, const TempDir& dir)
{
    t.setFileName(dir.file("list.srv"));
    t.open();
}

// As the main window binds it: a new row gets port 0 and so counts as changed.
void bindNewRowDefaults(SavedConnectionsTable& t)
{
    t.AfterInsert = [](SavedConnectionsTable& table) { table.setFieldInt("port", 0); };
}

} // namespace

// --- fixtures -----------------------------------------------------------------

class FixtureTest : public testing::TestWithParam<std::string> {};

TEST_P(FixtureTest, ReadsRowsInTheOrderOfTheIndependentReader)
{
    TempDir dir;
    copyFixture(GetParam(), dir.path());
    SavedConnectionsTable t;
    openIn(t, dir);
    std::vector<std::string> expected;
    for (const auto& line : expectedRows(GetParam()))
        expected.push_back(decodedLine(line));
    EXPECT_EQ(allRows(t), expected);
    EXPECT_EQ(t.recordCount(), static_cast<int>(expected.size()));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest,
                         testing::Values("basic", "big", "cp1252", "deleted", "empty", "mdx-missing",
                                         "no-index", "stars", "narrow-pass"));

TEST(SavedConnectionsTableOpen, FailuresCarryTheirExactMessages)
{
    TempDir dir;
    SavedConnectionsTable t;
    t.setFileName(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "Open: file not found: \"" + dir.file("list.srv") + "\".");
    }
    EXPECT_FALSE(t.active());

    std::filesystem::create_directory(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const GeneralError& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + dir.file("list.srv") + "\"");
    }

    TempDir notDbf;
    copyFixture("not-dbf", notDbf.path());
    t.setFileName(notDbf.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid DBF file.");
    }
    EXPECT_FALSE(t.active());
    EXPECT_EQ(t.recordCount(), 0);
}

TEST(SavedConnectionsTableOpen, MissingColumnLeavesTheTableOpenWithoutAfterScroll)
{
    TempDir dir;
    copyFixture("missing-column", dir.path());
    SavedConnectionsTable t;
    int scrolls = 0;
    t.AfterScroll = [&](SavedConnectionsTable&) { ++scrolls; };
    t.setFileName(dir.file("list.srv"));
    try {
        t.open();
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "dbsrv : Field not found : \"dbtype\"");
    }
    EXPECT_TRUE(t.active());
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(t.fieldText("descr"), "Archivio");
    EXPECT_THROW(t.fieldText("dbtype"), DatabaseError);
}

TEST(SavedConnectionsTableOpen, MissingIndexIsNoLongerAnnounced)
{
    TempDir dir;
    copyFixture("mdx-missing", dir.path());
    ASSERT_NE(readFile(dir.file("list.srv"))[28], 0);
    SavedConnectionsTable t;
    openIn(t, dir);
    EXPECT_FALSE(t.indexed());
    EXPECT_EQ(readFile(dir.file("list.srv"))[28], 0);
}

TEST(SavedConnectionsTableOpen, TagWithAnExpressionWeCannotKeepIsDroppedFromTheHeader)
{
    TempDir dir;
    createTable(dir, {"b|h|0|u|p", "a|h|0|u|p"});
    // Rewrite the tag's expression into one we do not evaluate.
    std::string mdx = readFile(dir.file("list.mdx"));
    auto at = mdx.find("DESCR", 0x800);
    ASSERT_NE(at, std::string::npos);
    mdx.replace(at, 5, "TRIM(");
    std::ofstream(dir.file("list.mdx"), std::ios::binary) << mdx;
    SavedConnectionsTable t;
    openIn(t, dir);
    EXPECT_FALSE(t.indexed());
    EXPECT_EQ(descriptions(t), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(readFile(dir.file("list.srv"))[28], 0);
}

TEST(SavedConnectionsTableFields, AccessOnClosedEmptyAndOpenTables)
{
    SavedConnectionsTable closed;
    try {
        closed.fieldText("host");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "dbsrv : Field not found : \"host\"");
    }
    EXPECT_EQ(closed.recordCount(), 0);

    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable empty;
    openIn(empty, dir);
    EXPECT_EQ(empty.fieldText("HOST"), "");
    EXPECT_EQ(empty.fieldInt("Port"), 0);
    EXPECT_THROW(empty.fieldText("nosuch"), DatabaseError);
}

TEST(SavedConnectionsTableFields, PortBlankReadsZeroAndBadTextIsRefused)
{
    TempDir dir;
    createTable(dir, {"a|h||u|p"});
    SavedConnectionsTable t;
    openIn(t, dir);
    EXPECT_EQ(t.fieldInt("port"), 0);
    t.edit();
    try {
        t.setFieldText("port", "12x");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(std::string(e.what()), "\"12x\" is not a valid integer");
    }
    t.setFieldText("port", "1433");
    EXPECT_EQ(t.fieldInt("port"), 1433);
    EXPECT_THROW(t.setFieldInt("port", 2147483647), DatabaseError); // nine digits fit, ten do not
}

TEST(SavedConnectionsTableFields, TextThatDoesNotFitIsRefusedAndTheRowKeepsItsValue)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"});
    SavedConnectionsTable t;
    openIn(t, dir);
    t.edit();
    EXPECT_THROW(t.setFieldText("descr", std::string(50, 'x') + "y"), DatabaseError);
    // 25 two-byte letters fit 50 bytes; one more does not, and nothing is cut.
    std::string accents;
    for (int i = 0; i < 25; ++i)
        accents += "\xC3\xA8";
    t.setFieldText("descr", accents);
    EXPECT_THROW(t.setFieldText("descr", accents + "\xC3\xA8"), DatabaseError);
    EXPECT_EQ(t.fieldText("descr"), accents);
}

// --- events and pending changes ---------------------------------------------------

struct EventCase {
    const char* name;
    std::vector<std::string> rows;
    std::function<void(SavedConnectionsTable&)> action;
    std::vector<std::string> events; // "insert", "scroll:<descr>"
};

class EventTest : public testing::TestWithParam<EventCase> {};

TEST_P(EventTest, GivesExactlyTheseEvents)
{
    const EventCase& c = GetParam();
    TempDir dir;
    createTable(dir, c.rows);
    SavedConnectionsTable t;
    std::vector<std::string> log;
    t.AfterInsert = [&](SavedConnectionsTable& table) {
        log.push_back("insert");
        table.setFieldInt("port", 0);
    };
    t.AfterScroll = [&](SavedConnectionsTable& table) {
        log.push_back("scroll:" + (table.currentIndex() < 0 ? "-" : table.fieldText("descr")));
    };
    openIn(t, dir);
    c.action(t);
    EXPECT_EQ(log, c.events);
}

INSTANTIATE_TEST_SUITE_P(
    SavedConnectionsTable, EventTest,
    testing::Values(
        EventCase{"OpenWithRows", {"b|h|0|u|p", "a|h|0|u|p"}, [](SavedConnectionsTable&) {}, {"scroll:a"}},
        EventCase{"OpenEmpty", {}, [](SavedConnectionsTable&) {}, {}},
        EventCase{"Moves", {"a|h|0|u|p", "b|h|0|u|p", "c|h|0|u|p"},
                  [](SavedConnectionsTable& t) { t.next(); t.last(); t.prior(); t.first(); },
                  {"scroll:a", "scroll:b", "scroll:c", "scroll:b", "scroll:a"}},
        EventCase{"InsertThenScroll", {"a|h|0|u|p"}, [](SavedConnectionsTable& t) { t.insert(); },
                  {"scroll:a", "insert", "scroll:"}},
        EventCase{"PostCancelRefreshGiveNone", {"a|h|0|u|p", "b|h|0|u|p"},
                  [](SavedConnectionsTable& t) {
                      t.edit();
                      t.setFieldText("host", "x");
                      t.post();
                      t.edit();
                      t.cancel();
                      t.refresh();
                  },
                  {"scroll:a"}},
        EventCase{"LookupGivesNone", {"a|h|0|u|p", "b|h|0|u|p"},
                  [](SavedConnectionsTable& t) { t.lookupByDescription("b"); }, {"scroll:a"}},
        EventCase{"DeleteScrollsToTheNextRow", {"a|h|0|u|p", "b|h|0|u|p"}, [](SavedConnectionsTable& t) { t.remove(); },
                  {"scroll:a", "scroll:b"}},
        EventCase{"DeletingTheLastRowScrollsToNone", {"a|h|0|u|p"}, [](SavedConnectionsTable& t) { t.remove(); },
                  {"scroll:a", "scroll:-"}}),
    [](const testing::TestParamInfo<EventCase>& info) { return std::string(info.param.name); });

TEST(SavedConnectionsTablePending, NewRowLeftUntouchedIsStoredWithEmptyDescriptionAndPortZero)
{
    TempDir dir;
    createTable(dir, {"a|h|5|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openIn(t, dir);
    t.insert();
    t.next();
    EXPECT_EQ(t.recordCount(), 2);
    OracleResult dump = runOracle({"dump", dir.path().string()});
    EXPECT_EQ(dump.lines, (std::vector<std::string>{"||0||||", "a|h|5|u|p||"}));
}

TEST(SavedConnectionsTablePending, ChangedRowIsSavedByMovingAndUnchangedEditIsDropped)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    openIn(t, dir);
    t.edit();
    t.setFieldText("host", "changed");
    t.next();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Browse);
    t.edit();
    t.next(); // nothing typed: the edit is dropped, the file untouched
    SavedConnectionsTable other;
    openIn(other, dir);
    EXPECT_EQ(other.fieldText("host"), "changed");
    other.next();
    EXPECT_EQ(other.fieldText("host"), "h");
}

TEST(SavedConnectionsTablePending, DeleteCancelsANewRowAndDropsAnEdit)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p"});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openIn(t, dir);
    t.insert();
    t.remove();
    EXPECT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.fieldText("descr"), "a");
    t.edit();
    t.setFieldText("descr", "zzz");
    t.remove();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines, (std::vector<std::string>{"b|h|0|u|p||"}));
}

TEST(SavedConnectionsTablePending, DeletingEveryRowBringsTheCountToZero)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p", "b|h|0|u|p", "c|h|0|u|p"});
    SavedConnectionsTable t;
    openIn(t, dir);
    while (t.recordCount() > 0)
        t.remove();
    EXPECT_EQ(t.currentIndex(), -1);
    EXPECT_EQ(t.presentedCount(), 0);
}

TEST(SavedConnectionsTablePending, EditOnAnEmptyTableAppendsARow)
{
    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openIn(t, dir);
    t.edit();
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Insert);
    t.setFieldText("descr", "nuova");
    t.post();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldText("descr"), "nuova");
}

// --- files other dBase readers accept ---------------------------------------------

class OracleRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(OracleRoundTrip, ManyChangesKeepTheIndexValidAndInOurOrder)
{
    TempDir dir;
    if (GetParam() == "new")
        createTable(dir, {});
    else
        copyFixture(GetParam(), dir.path());
    std::mt19937 random(42);
    SavedConnectionsTable t;
    bindNewRowDefaults(t);
    openIn(t, dir);
    auto word = [&] {
        static const std::vector<std::string> stems = {"Sede", "Prod", "prod", "Archivio", "Città", "zeta", "A"};
        return stems[random() % stems.size()] + " " + std::to_string(random() % 1000);
    };
    for (int i = 0; i < 300; ++i) {
        t.append();
        t.setFieldText("descr", i % 50 == 0 ? "Duplicate" : word());
        t.setFieldText("host", "h" + std::to_string(i));
        t.setFieldText("pass", "pw");
        t.post();
    }
    for (int i = 0; i < 60; ++i) {
        t.moveTo(static_cast<int>(random() % static_cast<unsigned>(t.presentedCount())));
        if (i % 2) {
            t.edit();
            t.setFieldText("descr", word());
            t.post();
        } else {
            t.remove();
        }
    }
    std::vector<std::string> ours = descriptions(t);
    OracleResult check = runOracle({"check", dir.path().string()});
    EXPECT_EQ(check.status, 0) << (check.lines.empty() ? check.err : check.lines.back());
    OracleResult dump = runOracle({"dump", dir.path().string()});
    std::vector<std::string> theirs;
    for (const auto& line : dump.lines)
        theirs.push_back(TextCodec(0x57).decode(line.substr(0, line.find('|'))));
    EXPECT_EQ(theirs, ours);

    SavedConnectionsTable reopened;
    openIn(reopened, dir);
    EXPECT_EQ(descriptions(reopened), ours);
    // The independent writer can still add to what we wrote.
    EXPECT_EQ(runOracle({"add", dir.path().string(), "Zz|h|0|u|p"}).status, 0);
    EXPECT_EQ(runOracle({"check", dir.path().string()}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, OracleRoundTrip, testing::Values("basic", "big", "new"));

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
        holder.setFileName(dir.file("list.srv"));
        holder.open();
        holder.edit(); // row "a" stays locked until we are told to go
        char c = 1;
        (void)!write(ready[1], &c, 1);
        (void)!read(done[0], &c, 1);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);

    SavedConnectionsTable t;
    openIn(t, dir); // a reader opens while the writer holds its row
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

// --- passwords -----------------------------------------------------------------------------

TEST(SavedConnectionsTablePasswords, ClearPasswordIsReadAndStoredProtectedOnSave)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|InChiaro42"});
    SavedConnectionsTable t;
    openIn(t, dir);
    EXPECT_EQ(t.fieldText("pass"), "InChiaro42");
    t.edit();
    t.setFieldText("host", "other");
    t.post();
    std::string file = readFile(dir.file("list.srv"));
    EXPECT_EQ(file.find("InChiaro42"), std::string::npos);
    EXPECT_NE(file.find(PasswordVault::marker), std::string::npos);
    SavedConnectionsTable again;
    openIn(again, dir);
    EXPECT_EQ(again.fieldText("pass"), "InChiaro42");
}

TEST(SavedConnectionsTablePasswords, NewPasswordNeverReachesTheFileInClear)
{
    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable t;
    openIn(t, dir);
    t.append();
    t.setFieldText("descr", "x");
    t.setFieldText("pass", "Segretissimo!");
    t.post();
    EXPECT_EQ(readFile(dir.file("list.srv")).find("Segretissimo!"), std::string::npos);
    EXPECT_EQ(t.fieldText("pass"), "Segretissimo!");
}

TEST(SavedConnectionsTablePasswords, AnotherKeysPasswordGivesAClearMessageAndStaysStored)
{
    std::string foreign = PasswordVault(PasswordKey(PasswordKey::Bytes{}, "another machine")).protect("pw", {"h", "u"});
    TempDir dir;
    createTable(dir, {"Sede|h|0|u|" + foreign});
    SavedConnectionsTable t;
    openIn(t, dir);
    try {
        t.fieldText("pass");
        FAIL();
    } catch (const UnreadablePasswordError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("\"Sede\""), std::string::npos) << m;
        EXPECT_NE(m.find("again"), std::string::npos) << m;
    }
    t.edit();
    t.setFieldText("host", "h2");
    t.post();
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "Sede|h2|0|u|" + foreign + "||");
    t.edit();
    t.setFieldText("pass", "nuova");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "nuova");
}

// The password as this user's key protects it for `owner`.
std::string protectedHere(const std::string& clear, const PasswordVault::Owner& owner)
{
    return PasswordVault(PasswordKeyStore::forThisUser().key()).protect(clear, owner);
}

std::string unreadableMessageOf(const SavedConnectionsTable& t)
{
    try {
        return "(read " + t.fieldText("pass") + ")";
    } catch (const UnreadablePasswordError& e) {
        return e.what();
    }
}

std::string unreadableMessageFor(const std::string& description)
{
    return "The saved password of \"" + description + "\" cannot be read on this machine: enter its password again.";
}

TEST(SavedConnectionsTablePasswords, AnotherUsersKeyCannotUndoThem)
{
    TempDir dir;
    TempDir otherUsersConfig;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    {
        ScopedVariable otherUser("XDG_CONFIG_HOME", otherUsersConfig.path().string());
        SavedConnectionsTable t;
        openIn(t, dir);
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor("Sede"));
    }
    SavedConnectionsTable t;
    openIn(t, dir);
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
}

// A value in the file that was saved for another host or user, as when
// someone points a row at their own server without knowing its password.
TEST(SavedConnectionsTablePasswords, AValueSavedForAnotherHostOrUserCannotBeUndone)
{
    const std::string value = protectedHere("Segreto1", {"srv1", "sa"});
    TempDir dir;
    createTable(dir, {"Sede|srv1|0|sa|" + value, "Altro host|evil.example.com|0|sa|" + value,
                      "Altro utente|srv1|0|admin|" + value});
    SavedConnectionsTable t;
    openIn(t, dir);
    moveToDescription(t, "Sede");
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    for (const std::string description : {"Altro host", "Altro utente"}) {
        moveToDescription(t, description);
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description));
        // Saving the row without a new password keeps the value unusable.
        t.edit();
        t.setFieldText("descr", description + "!");
        t.post();
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description + "!"));
    }
}

TEST(SavedConnectionsTablePasswords, APasswordFollowsItsRowToANewHostAndUser)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    const std::string before = runOracle({"dump", dir.path().string()}).lines.at(0);
    SavedConnectionsTable t;
    openIn(t, dir);
    t.edit();
    t.setFieldText("host", "srv2,1433");
    t.setFieldText("user", "backup");
    // An edit not yet saved still gives the password.
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    const std::string after = runOracle({"dump", dir.path().string()}).lines.at(0);
    EXPECT_NE(after.substr(after.find("|backup|")), before.substr(before.find("|sa|")));

    SavedConnectionsTable again;
    openIn(again, dir);
    EXPECT_EQ(again.fieldText("pass"), "Segreto1");
}

TEST(SavedConnectionsTablePasswords, ProtectedFormThatDoesNotFitRefusesTheSaveAndKeepsTheEdit)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"}, {"--width-pass", "40"});
    SavedConnectionsTable t;
    openIn(t, dir);
    t.edit();
    t.setFieldText("pass", "una password piuttosto lunga");
    EXPECT_THROW(t.post(), DatabaseError);
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(t.fieldText("pass"), "una password piuttosto lunga");
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "a|h|0|u|p||");
}
