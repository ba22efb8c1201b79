// The Server page of the main window, offscreen, against the TDS test server:
// browsing applies the row to the server connection, inserting, deleting,
// "Avanti", "Test connessione", a row another process is editing, a table
// that failed to open, and a saved row applied as soon as it is saved.

#include "DelayingProxy.h"
#include "Fixtures.h"
#include "KeyTyping.h"
#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"
#include "VisibleTexts.h"

#include "connections/SavedConnectionsTable.h"
#include "ui/DataEdit.h"
#include "ui/DataGrid.h"
#include "ui/DataNavigator.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class ServerPage : public testing::Test {
protected:
    void SetUp() override { offscreenApplication().setModalWindows(&modals_); }

    std::vector<TypedConnection> rows() const
    {
        return {{"Archivio", "arch.invalid", 0, "u", "p"},
                {"Prod", server_.address(), 1433, "sa", "secret"},
                {"Sede", "127.0.0.1:1", 0, "sa", "secret"}};
    }
    // The window on a table with these rows, shown and active as a user
    // first meets it.
    MainWindow* openWindow(const std::vector<TypedConnection>& rows)
    {
        writeSavedConnections(dir_.path(), rows);
        return showWindow();
    }
    MainWindow* showWindow()
    {
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        form_->show();
        form_->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form_.get()));
        return form_.get();
    }

    template <typename W>
    W* child(const char* name) const
    {
        W* found = form_->findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    DataGrid* grid() const { return child<DataGrid>("DBGrid2"); }
    DataEdit* edit(int n) const { return child<DataEdit>(("DBEdit" + std::to_string(n)).c_str()); }
    QToolButton* navigator(DataNavigator::Button b) const { return child<DataNavigator>("DBNavigator1")->button(b); }
    QString page() const { return child<QTabWidget>("PageControl1")->currentWidget()->objectName(); }
    void clickRow(int row) const
    {
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {},
                          grid()->visualRect(grid()->model()->index(row, 0)).center());
    }
    // Replaces an edit's text as a user does: select all, type.
    void retype(DataEdit* e, const QString& text) const
    {
        e->selectAll();
        if (text.isEmpty())
            pressKey(e, Qt::Key_Backspace);
        typeText(e, text);
    }
    std::vector<std::string> dump() const
    {
        OracleResult r = runOracle({"dump", dir_.path().string()});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.lines;
    }
    // Description, host, port and user of the n-th row as stored (the
    // password is stored protected).
    std::string storedRow(std::size_t n) const
    {
        const std::string line = dump().at(n);
        std::size_t at = 0;
        for (int bars = 0; bars < 4 && at != std::string::npos; ++bars)
            at = line.find('|', at + 1);
        return line.substr(0, at);
    }

    ScriptedModalWindows modals_;
    TempDir dir_;
    TdsTestServer server_;
    // Last: closed before the server it may be connected to.
    std::unique_ptr<MainWindow> form_;
};

template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

// --- browsing ------------------------------------------------------------------

struct Move {
    std::string name;
    std::function<void(ServerPage&)> go;
    std::string descr;
};

void PrintTo(const Move& c, std::ostream* out) { *out << c.name; }

class Browsing : public ServerPage, public testing::WithParamInterface<Move> {
public:
    using ServerPage::clickRow;
    using ServerPage::grid;
    using ServerPage::navigator;
};

TEST_P(Browsing, AppliesTheRowThatBecomesCurrentToTheServerConnection)
{
    MainWindow* form = openWindow(rows());
    EXPECT_EQ(form->serverSession().login().host, "arch.invalid");
    GetParam().go(*this);
    EXPECT_EQ(edit(1)->text().toStdString(), GetParam().descr);
    const std::vector<TypedConnection> all = rows();
    const TypedConnection row =
        *std::find_if(all.begin(), all.end(), [&](const TypedConnection& r) { return r.descr == GetParam().descr; });
    EXPECT_EQ(form->serverSession().login().host, row.host);
    EXPECT_EQ(form->serverSession().login().user, row.user);
    EXPECT_EQ(form->serverSession().login().password.view(), row.pass);
    EXPECT_EQ(form->serverSession().login().port, row.port);
    EXPECT_EQ(grid()->currentIndex().row(), form->savedConnections().currentIndex());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Browsing,
    testing::Values(
        Move{"GridClick", [](ServerPage& p) { static_cast<Browsing&>(p).clickRow(1); }, "Prod"},
        Move{"GridDownKey", [](ServerPage& p) { pressKey(static_cast<Browsing&>(p).grid(), Qt::Key_Down); }, "Prod"},
        Move{"NavigatorNext", [](ServerPage& p) { static_cast<Browsing&>(p).navigator(DataNavigator::Next)->click(); },
             "Prod"},
        Move{"NavigatorLast", [](ServerPage& p) { static_cast<Browsing&>(p).navigator(DataNavigator::Last)->click(); },
             "Sede"}),
    caseName<Move>);

// --- inserting -------------------------------------------------------------------

class Inserting : public ServerPage, public testing::WithParamInterface<Move> {
public:
    using ServerPage::grid;
    using ServerPage::navigator;
};

TEST_P(Inserting, FocusesTheDescriptionShowsPortZeroAndMovingAwayStoresTheRow)
{
    MainWindow* form = openWindow(rows());
    GetParam().go(*this);
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Insert);
    EXPECT_EQ(QApplication::focusWidget(), edit(1));
    EXPECT_EQ(edit(1)->text(), QString());
    EXPECT_EQ(edit(3)->text(), QStringLiteral("0"));
    EXPECT_EQ(form->serverSession().login().host, "");
    EXPECT_EQ(form->serverSession().login().port, 0);

    clickRow(3);
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(form->savedConnections().recordCount(), 4);
    const std::vector<std::string> lines = dump();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "||0||||"), lines.end());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// With a connection open, the new row closes it first, on the worker, with
// the page disabled meanwhile: the description field gets the focus back.
TEST_P(Inserting, WhileConnectedClosesTheConnectionAndTheDescriptionKeepsTheFocus)
{
    MainWindow* form = openWindow(rows());
    clickRow(1);
    child<QPushButton>("BitBtn8")->click();
    EXPECT_TRUE(waitForServerWork(*form_));
    ASSERT_TRUE(form->serverSession().connected());

    GetParam().go(*this);
    EXPECT_TRUE(waitForServerWork(*form_));

    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Insert);
    EXPECT_FALSE(form->serverSession().connected());
    EXPECT_EQ(form->serverSession().login().host, "");
    EXPECT_EQ(QApplication::focusWidget(), edit(1));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, Inserting,
    testing::Values(
        Move{"NavigatorInsert",
             [](ServerPage& p) { static_cast<Inserting&>(p).navigator(DataNavigator::Insert)->click(); }, ""},
        Move{"GridInsertKey", [](ServerPage& p) { pressKey(static_cast<Inserting&>(p).grid(), Qt::Key_Insert); }, ""}),
    caseName<Move>);

// Saving the new row moves the rows after it: the row clicked is still the
// one that becomes current.
TEST_F(ServerPage, ClickingARowAfterANewRowMakesThatRowCurrent)
{
    MainWindow* form = openWindow(rows());
    navigator(DataNavigator::Insert)->click(); // before Archivio
    typeText(edit(1), QStringLiteral("Zeta"));
    clickRow(2); // Prod, below the new row
    EXPECT_EQ(edit(1)->text(), QStringLiteral("Prod"));
    EXPECT_EQ(form->serverSession().login().host, server_.address());
    EXPECT_EQ(grid()->model()->index(3, 0).data().toString(), QStringLiteral("Zeta"));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// --- deleting, Avanti ----------------------------------------------------------------

TEST_F(ServerPage, DeleteCancelKeepsTheRowOkOnTheOnlyRowEmptiesTheListThenAvantiStays)
{
    MainWindow* form = openWindow({{"Sola", "h", 0, "u", "p"}});
    modals_.deleteAnswers = {false};
    navigator(DataNavigator::Delete)->click();
    EXPECT_EQ(form->savedConnections().recordCount(), 1);
    EXPECT_EQ(grid()->model()->rowCount(), 1);

    modals_.deleteAnswers = {true};
    navigator(DataNavigator::Delete)->click();
    EXPECT_EQ(form->savedConnections().recordCount(), 0);
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    EXPECT_EQ(edit(1)->text(), QString());
    EXPECT_EQ(form->serverSession().login().host, "") << "the empty table is applied";

    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(modals_.notices, QStringList{QStringLiteral("Nessuna connessione a database.")});
    EXPECT_EQ(page(), QStringLiteral("TabSheet1"));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(ServerPage, AvantiNeitherSavesNorAppliesWhatIsTyped)
{
    MainWindow* form = openWindow(rows());
    retype(edit(2), QStringLiteral("altro.invalid"));
    leave(edit(2));
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(page(), QStringLiteral("TabSheet2"));
    EXPECT_EQ(form->serverSession().login().host, "arch.invalid");
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Edit);
    EXPECT_EQ(storedRow(0), "Archivio|arch.invalid|0|u");
}

// --- the connection test -------------------------------------------------------------

struct ConnectionTest {
    std::string name;
    int row;
    int editNumber; // 0: nothing typed
    std::string typed;
    std::string message; // caption|text, the text's beginning
    std::string serverLine; // the server's own line the text holds
    bool connected;
};

void PrintTo(const ConnectionTest& c, std::ostream* out) { *out << c.name; }

class TestButton : public ServerPage, public testing::WithParamInterface<ConnectionTest> {};

TEST_P(TestButton, TestsTheRowAsShownAndReports)
{
    const ConnectionTest& c = GetParam();
    MainWindow* form = openWindow(rows());
    clickRow(c.row);
    std::string typed = c.typed == "<server>" ? server_.address() : c.typed;
    if (c.editNumber) {
        retype(edit(c.editNumber), QString::fromStdString(typed));
        EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Edit);
    }
    QTest::mouseClick(child<QPushButton>("BitBtn8"), Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_));

    ASSERT_EQ(modals_.messages.size(), 1);
    EXPECT_TRUE(modals_.messages[0].startsWith(QString::fromStdString(c.message))) << modals_.messages[0].toStdString();
    EXPECT_TRUE(modals_.messages[0].contains(QString::fromStdString(c.serverLine)));
    EXPECT_EQ(form->serverSession().connected(), c.connected);
    EXPECT_TRUE(modals_.reports.isEmpty());
    if (c.editNumber) {
        // What was typed was tested, not saved: the change is still pending.
        EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Edit);
        EXPECT_TRUE(form->savedConnections().modified());
        const TypedConnection saved = rows()[static_cast<std::size_t>(c.row)];
        EXPECT_EQ(storedRow(static_cast<std::size_t>(c.row)),
                  saved.descr + "|" + saved.host + "|" + std::to_string(saved.port) + "|" + saved.user);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestButton,
    testing::Values(ConnectionTest{"SavedRowReachable", 1, 0, "", "Test|Connessione riuscita ", "", true},
                    ConnectionTest{"TypedHostReachable", 2, 2, "<server>", "Test|Connessione riuscita ", "", true},
                    ConnectionTest{"TypedHostUnreachable", 1, 2, "127.0.0.1:1",
                                   "Error|A database error has occurred. Technical error message: ", "", false},
                    ConnectionTest{"TypedPasswordRefused", 1, 5, "sbagliata",
                                   "Error|A database error has occurred. Technical error message: ",
                                   "\r\nLogin failed for user 'sa'.", false}),
    caseName<ConnectionTest>);

TEST_F(ServerPage, TestButtonSuccessTextEndsWithItsBlank)
{
    openWindow(rows());
    clickRow(1);
    child<QPushButton>("BitBtn8")->click();
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(modals_.messages, QStringList{QStringLiteral("Test|Connessione riuscita ")});
}

// Over a slow link "Annulla" may come after the server accepted the login,
// its answer still on the way: the notice stays, "Annulla" done, until that
// answer arrives, and the test reports what the server did.
TEST_F(ServerPage, AnnullaAfterTheServerAcceptedTheLoginReportsItsSuccess)
{
    DelayingProxy link(server_.port());
    link.setDelay(std::chrono::milliseconds(1500));
    MainWindow* form = openWindow({{"Lenta", link.address(), 0, "sa", "secret"}});
    QTest::mouseClick(child<QPushButton>("BitBtn8"), Qt::LeftButton);
    auto* cancel = child<QPushButton>("ServerPageCancel");
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isVisible() && !server_.loggedInUsers().empty(), 10000);

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(child<QLabel>("ServerPageNotice")->isVisible());
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(waitForServerWork(*form_));

    EXPECT_EQ(modals_.messages, QStringList{QStringLiteral("Test|Connessione riuscita ")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(form->serverSession().connected());
    EXPECT_FALSE(cancel->isVisible());
}

// --- the saved-host mend ---------------------------------------------------------------

TEST_F(ServerPage, SavingTheCurrentRowAppliesItButTypingAloneDoesNot)
{
    MainWindow* form = openWindow(rows());
    clickRow(2); // Sede, unreachable
    retype(edit(2), QString::fromStdString(server_.address()));
    leave(edit(2));
    EXPECT_EQ(form->serverSession().login().host, "127.0.0.1:1") << "typing applies nothing";
    navigator(DataNavigator::Post)->click();
    EXPECT_EQ(form->serverSession().login().host, server_.address()) << "the saved row is the applied one";

    retype(edit(2), QStringLiteral("altro.invalid"));
    leave(edit(2));
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(form->serverSession().login().host, server_.address()) << "Avanti uses the settings applied last";
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// --- another process editing the row ----------------------------------------------------

// A second process that opens the table and edits the row with that
// description, holding its lock until it is stopped.
class LockingProcess {
public:
    LockingProcess(const std::string& table, const std::string& descr)
    {
        int ready[2];
        if (pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = fork();
        if (pid_ == 0) {
            SavedConnectionsTable t;
            t.setFileName(table);
            t.open();
            moveToDescription(t, descr);
            t.edit();
            char c = 1;
            (void)!write(ready[1], &c, 1);
            pause();
            _exit(0);
        }
        char c = 0;
        if (read(ready[0], &c, 1) != 1)
            throw std::runtime_error("the locking process did not start");
        close(ready[0]);
        close(ready[1]);
    }
    ~LockingProcess()
    {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }

private:
    pid_t pid_ = -1;
};

struct LockedAction {
    std::string name;
    std::function<void(ServerPage&)> act;
};

void PrintTo(const LockedAction& c, std::ostream* out) { *out << c.name; }

class RowLockedElsewhere : public ServerPage, public testing::WithParamInterface<LockedAction> {
public:
    using ServerPage::edit;
    using ServerPage::grid;
    using ServerPage::navigator;
};

TEST_P(RowLockedElsewhere, IsReportedAndThePageStaysUsable)
{
    MainWindow* form = openWindow(rows());
    LockingProcess other(dir_.file("list.srv"), "Archivio");
    modals_.deleteAnswers = {true};
    GetParam().act(*this);
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(QStringLiteral("Record locked.\n\n")))
        << modals_.reports[0].toStdString();
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(edit(2)->text(), QStringLiteral("arch.invalid"));
    EXPECT_EQ(form->savedConnections().recordCount(), 3);

    navigator(DataNavigator::Next)->click();
    retype(edit(4), QStringLiteral("altro"));
    navigator(DataNavigator::Post)->click();
    EXPECT_EQ(modals_.reports.size(), 1);
    EXPECT_EQ(storedRow(1), "Prod|" + server_.address() + "|1433|altro");
}

INSTANTIATE_TEST_SUITE_P(
    Actions, RowLockedElsewhere,
    testing::Values(
        LockedAction{"TypingInAnEdit",
                     [](ServerPage& p) { typeText(static_cast<RowLockedElsewhere&>(p).edit(2), QStringLiteral("x")); }},
        LockedAction{
            "NavigatorEdit",
            [](ServerPage& p) { static_cast<RowLockedElsewhere&>(p).navigator(DataNavigator::Edit)->click(); }},
        LockedAction{
            "NavigatorDelete",
            [](ServerPage& p) { static_cast<RowLockedElsewhere&>(p).navigator(DataNavigator::Delete)->click(); }},
        LockedAction{"GridCtrlDelete",
                     [](ServerPage& p) {
                         pressKey(static_cast<RowLockedElsewhere&>(p).grid(), Qt::Key_Delete, Qt::ControlModifier);
                     }}),
    caseName<LockedAction>);

// Another program renamed or deleted the current row after the window read
// it: the window's edit or delete is refused as the table refuses it, and
// changes nothing.
class RowChangedElsewhere : public RowLockedElsewhere {};

TEST_P(RowChangedElsewhere, DeletedIsReportedAndNothingIsChanged)
{
    MainWindow* form = openWindow(rows());
    {
        SavedConnectionsTable other;
        openTableIn(other, dir_.path());
        other.remove();
    }
    const std::vector<std::string> before = dump();
    modals_.deleteAnswers = {true};
    GetParam().act(*this);
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(QStringLiteral(
        "The saved connection \"Archivio\" was deleted meanwhile by another program: nothing was changed.\n\n")))
        << modals_.reports[0].toStdString();
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(dump(), before);
    // The row that is gone leaves the list; the one in its place is current,
    // shown and applied.
    ASSERT_EQ(grid()->model()->rowCount(), 2);
    EXPECT_EQ(grid()->model()->index(0, 0).data().toString(), QStringLiteral("Prod"));
    EXPECT_EQ(grid()->model()->index(1, 0).data().toString(), QStringLiteral("Sede"));
    EXPECT_EQ(edit(1)->text(), QStringLiteral("Prod"));
    EXPECT_EQ(grid()->currentIndex().row(), 0);
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(form->serverSession().login().host, server_.address());
}

TEST_P(RowChangedElsewhere, RenamedIsReportedAndNothingIsChanged)
{
    MainWindow* form = openWindow(rows());
    {
        SavedConnectionsTable other;
        openTableIn(other, dir_.path());
        other.edit();
        other.setFieldText("descr", "Zeta");
        other.post();
    }
    const std::vector<std::string> before = dump();
    modals_.deleteAnswers = {true};
    GetParam().act(*this);
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(QStringLiteral(
        "The saved connection \"Archivio\" was changed meanwhile by another program (it is now \"Zeta\"): "
        "nothing was changed.\n\n")))
        << modals_.reports[0].toStdString();
    EXPECT_EQ(form->savedConnections().state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(dump(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Actions, RowChangedElsewhere,
    testing::Values(LockedAction{"TypingInAnEdit",
                                 [](ServerPage& p) {
                                     typeText(static_cast<RowLockedElsewhere&>(p).edit(2), QStringLiteral("x"));
                                 }},
                    LockedAction{"NavigatorDelete",
                                 [](ServerPage& p) {
                                     static_cast<RowLockedElsewhere&>(p).navigator(DataNavigator::Delete)->click();
                                 }}),
    caseName<LockedAction>);

// --- closing while a row is edited ------------------------------------------------------------

struct ClosingCase {
    std::string name;
    bool esci; // "Esci", or the window's close box
    ModalWindows::SaveAnswer answer;
    QString typedPort; // typed into the port as well, unless empty
    bool closed;
    std::string stored; // row 0 as stored afterwards
    bool reported;
};

void PrintTo(const ClosingCase& c, std::ostream* out) { *out << c.name; }

class ClosingWhileEditing : public ServerPage, public testing::WithParamInterface<ClosingCase> {};

// Nothing typed is lost without the user's word: Sì saves (a refused save
// keeps the window), No drops the change, Annulla keeps the window and the
// typing.
TEST_P(ClosingWhileEditing, AsksWhetherToSaveAndDoesWhatIsAnswered)
{
    const ClosingCase& c = GetParam();
    MainWindow* form = openWindow({{"Alfa", "alfa.invalid", 0, "sa", "p"}});
    retype(edit(2), QStringLiteral("beta.invalid"));
    if (!c.typedPort.isEmpty())
        retype(edit(3), c.typedPort);
    modals_.saveChangesAnswers = {c.answer};

    if (c.esci)
        form->findChild<QAction*>(QStringLiteral("MenuItem4"))->trigger();
    else
        form->close();

    EXPECT_EQ(modals_.saveQuestions, QStringList{QStringLiteral("Alfa")});
    EXPECT_EQ(!form->isVisible(), c.closed);
    EXPECT_EQ(storedRow(0), c.stored);
    EXPECT_EQ(modals_.reports.size(), c.reported ? 1 : 0);
    if (!c.closed) {
        EXPECT_EQ(edit(2)->text(), QStringLiteral("beta.invalid")) << "what was typed is still there";
    }
}

using Answer = ModalWindows::SaveAnswer;
INSTANTIATE_TEST_SUITE_P(
    Answers, ClosingWhileEditing,
    testing::Values(ClosingCase{"EsciSi", true, Answer::Save, "", true, "Alfa|beta.invalid|0|sa", false},
                    ClosingCase{"CloseBoxSi", false, Answer::Save, "", true, "Alfa|beta.invalid|0|sa", false},
                    ClosingCase{"EsciNo", true, Answer::Discard, "", true, "Alfa|alfa.invalid|0|sa", false},
                    ClosingCase{"CloseBoxAnnulla", false, Answer::KeepOpen, "", false, "Alfa|alfa.invalid|0|sa", false},
                    ClosingCase{"SiRefusedKeepsTheWindow", true, Answer::Save, "-", false, "Alfa|alfa.invalid|0|sa",
                                true},
                    ClosingCase{"NoWithATextTheRowWouldRefuse", false, Answer::Discard, "-", true,
                                "Alfa|alfa.invalid|0|sa", false}),
    caseName<ClosingCase>);

TEST_F(ServerPage, ClosingWithNothingEditedAsksNothing)
{
    MainWindow* form = openWindow(rows());
    clickRow(1);
    EXPECT_TRUE(form->close());
    EXPECT_TRUE(modals_.saveQuestions.isEmpty());
}

// --- a table that failed to open ----------------------------------------------------------

TEST_F(ServerPage, ATableThatFailedToOpenLeavesThePageEmptyAndInert)
{
    showWindow();
    ASSERT_EQ(modals_.reports.size(), 1) << "the opening's failure";
    EXPECT_EQ(grid()->model()->rowCount(), 0);
    for (int n = 1; n <= 5; ++n) {
        EXPECT_TRUE(edit(n)->isReadOnly()) << n;
        typeText(edit(n), QStringLiteral("x"));
        EXPECT_EQ(edit(n)->text(), QString()) << n;
    }
    for (int b = 0; b < DataNavigator::ButtonCount; ++b)
        EXPECT_FALSE(navigator(DataNavigator::Button(b))->isEnabled()) << b;
    QTest::mouseClick(child<QPushButton>("BitBtn1"), Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_));
    EXPECT_EQ(modals_.notices, QStringList{QStringLiteral("Nessuna connessione a database.")});
    EXPECT_EQ(page(), QStringLiteral("TabSheet1"));
    EXPECT_EQ(modals_.reports.size(), 1);
}

// --- the password -------------------------------------------------------------------------

TEST_F(ServerPage, NoTextOfTheWindowHoldsAClearPassword)
{
    const QString saved = QStringLiteral("Salvata-91");
    const QString typed = QStringLiteral("Digitata-37");
    MainWindow* form = openWindow({{"Sede", "h", 0, "sa", saved.toStdString()}});
    auto check = [&] {
        for (const QString& text : visibleTexts(*form_)) {
            EXPECT_FALSE(text.contains(saved)) << text.toStdString();
            EXPECT_FALSE(text.contains(typed)) << text.toStdString();
        }
    };
    check();
    retype(edit(5), typed);
    leave(edit(5));
    check();
    navigator(DataNavigator::Post)->click();
    check();
    EXPECT_EQ(form->serverSession().login().password.view(), typed.toStdString());
    const std::vector<std::string> lines = dump();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].find(typed.toStdString()), std::string::npos) << "stored protected";
}

} // namespace
