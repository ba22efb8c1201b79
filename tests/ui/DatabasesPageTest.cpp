// The Databases page offscreen against the TDS test server: the list and its
// refresh, the backup of the selected database with its busy notice, and
// what the user reads when something fails.

#include "DatabasesPageFixture.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// --- The list --------------------------------------------------------------------

TEST_F(DatabasesPage, ShowingThePageListsTheServersDatabasesInItsOrderWithNothingSelected)
{
    FileServer server({"zeta", "master", "Città", "alpha"});
    openWindow({to("Sede", *server)});
    EXPECT_EQ(countOf(server->batches(), "exec sp_databases"), 0u) << "listed before the page was shown";

    showDatabasesPage();

    // The server lists them in name order.
    EXPECT_EQ(items(), (QStringList{"alpha", "Città", "master", "zeta"}));
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(form_->serverSession().connected());
}

TEST_F(DatabasesPage, TheBusyNoticeIsBoldHiddenAndWhollyOnThePage)
{
    FileServer server({"alpha"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();

    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_TRUE(busyNotice()->font().bold());
    EXPECT_GE(busyNotice()->width(), busyNotice()->sizeHint().width());
    const QRect page = control<QWidget>("TabSheet2")->rect();
    EXPECT_TRUE(page.contains(busyNotice()->geometry())) << busyNotice()->x() << "+" << busyNotice()->width();
}

// How a refresh is started: the button, or the page becoming the shown page.
struct Refresh {
    const char* name;
    std::function<void(DatabasesPage&)> run;
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const Refresh& c) { return out << c.name; }

class DatabasesPageRefresh : public DatabasesPage, public testing::WithParamInterface<Refresh> {
protected:
    void refresh() { GetParam().run(*this); }
};

const Refresh kRefreshes[] = {
    {"ByTheButton", [](DatabasesPage& page) { page.press("Button1"); }},
    {"ByShowingThePageAgain",
     [](DatabasesPage& page) {
         page.showServerPage();
         page.showDatabasesPage();
     }},
};

TEST_P(DatabasesPageRefresh, AsksTheServerAgainAndClearsTheSelection)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("beta");

    server.setDatabases({"alpha", "beta", "nuovo"});
    refresh();

    EXPECT_EQ(items(), (QStringList{"alpha", "beta", "nuovo"}));
    EXPECT_TRUE(selection().isEmpty());
    EXPECT_EQ(countOf(server->batches(), "exec sp_databases"), 2u);
    // Asked again on the connection that stayed open.
    EXPECT_EQ(server->loggedInUsers().size(), 1u);
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// The list is still that server's: another login to it that fails leaves it.
TEST_P(DatabasesPageRefresh, FailedOpenOfTheSameServerKeepsTheListAndItsSelection)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server), {"Sede bis", server->address(), 0, "sa", "sbagliata"}});
    showDatabasesPage();
    select("beta");

    // Makes the saved connection with a wrong password current: applying it
    // closes the connection, so the refresh must open one.
    moveToDescription(form_->savedConnections(), "Sede bis");
    settle();
    refresh();

    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].endsWith(kReportTail));
    EXPECT_EQ(items(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(selection(), QStringList{"beta"});
    EXPECT_FALSE(form_->serverSession().connected());
    EXPECT_EQ(control<QTabWidget>("PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
}

// The server drops the connection (a restart, a network cut): the next
// refresh opens a new one instead of failing on the dead one for ever.
TEST_P(DatabasesPageRefresh, AfterTheServerDroppedTheConnectionListsAgain)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("beta");

    server->dropConnections();
    server.setDatabases({"alpha", "beta", "nuovo"});
    refresh();

    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_EQ(items(), (QStringList{"alpha", "beta", "nuovo"}));
    EXPECT_EQ(server->loggedInUsers().size(), 2u);
    EXPECT_TRUE(form_->serverSession().connected());
}

// The connection is open but the server refuses the listing (a login denied
// EXECUTE on sp_databases): the default error report with the server's
// message, and an empty list rather than the names of an earlier answer.
TEST_P(DatabasesPageRefresh, FailedListingEmptiesTheList)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("beta");

    server->setFailListing(true);
    refresh();

    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(
        modals_.reports[0].contains(QStringLiteral("The EXECUTE permission was denied on the object 'sp_databases', "
                                                   "database 'mssqlsystemresource', schema 'sys'")))
        << modals_.reports[0].toStdString();
    EXPECT_TRUE(modals_.reports[0].endsWith(kReportTail));
    EXPECT_TRUE(items().isEmpty());
    // Asked on the connection that stayed open, and still open.
    EXPECT_EQ(countOf(server->batches(), "exec sp_databases"), 2u);
    EXPECT_EQ(server->loggedInUsers().size(), 1u);
    EXPECT_TRUE(form_->serverSession().connected());
}

INSTANTIATE_TEST_SUITE_P(Refreshes, DatabasesPageRefresh, testing::ValuesIn(kRefreshes),
                         [](const testing::TestParamInfo<Refresh>& info) { return std::string(info.param.name); });

TEST_F(DatabasesPage, AnotherSavedConnectionListsItsOwnServer)
{
    FileServer sede({"vendite", "acquisti"});
    FileServer archivio({"storico"});
    openWindow({to("Sede", *sede), to("Archivio", *archivio)});
    moveToDescription(form_->savedConnections(), "Sede");
    settle();
    showDatabasesPage();
    ASSERT_EQ(items(), (QStringList{"acquisti", "vendite"}));

    showServerPage();
    moveToDescription(form_->savedConnections(), "Archivio");
    settle();
    showDatabasesPage();

    EXPECT_EQ(items(), QStringList{"storico"});
    EXPECT_EQ(archivio->loggedInUsers().size(), 1u);
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// --- The server the page works on ---------------------------------------------------

// The line names the address the login reaches: a port or an instance the
// host names wins over the port column, which otherwise follows the host.
TEST_F(DatabasesPage, TheServerLineNamesTheSavedConnectionAppliedLastAtTheAddressUsed)
{
    const std::vector<std::pair<TypedConnection, QString>> cases = {
        {{"Alfa", "sql01\\PROD", 1433, "sa", "x"}, "Server: Alfa (sql01\\PROD)"},
        {{"Beta", "beta.invalid", 0, "sa", "x"}, "Server: Beta (beta.invalid, porta predefinita)"},
        {{"Delta", "srv1,1500", 1433, "sa", "x"}, "Server: Delta (srv1:1500)"},
        {{"Gamma", "127.0.0.1", 40551, "sa", "x"}, "Server: Gamma (127.0.0.1:40551)"},
        {{"Omega", "srv9", 70000, "sa", "x"}, "Server: Omega (srv9, porta predefinita)"},
    };
    // The first row's server answers: the page, shown once, lists it, and
    // then follows the row the Server page moves to.
    TdsTestServer sede;
    std::vector<TypedConnection> rows = {to("Sede", sede)};
    for (const auto& [row, line] : cases)
        rows.push_back(row);
    openWindow(rows);
    showDatabasesPage();
    showServerPage();
    QLabel* line = control<QLabel>("ServerLabel");
    for (const auto& [row, expected] : cases) {
        moveToDescription(form_->savedConnections(), row.descr);
        settle();
        EXPECT_EQ(line->text(), expected);
    }
    modals_.deleteAnswers = std::deque<bool>(rows.size(), true);
    for (std::size_t row = 0; row < rows.size(); ++row)
        control<DataNavigator>("DBNavigator1")->button(DataNavigator::Delete)->click();
    EXPECT_EQ(line->text(), QStringLiteral("Server: nessuna connessione"));
}

// How an edit of a saved row is dropped.
struct EditDropped {
    const char* name;
    std::function<void(DatabasesPage&)> drop;
};

std::ostream& operator<<(std::ostream& out, const EditDropped& c) { return out << c.name; }

class ConnectionFollowsTheSavedRow : public DatabasesPage, public testing::WithParamInterface<EditDropped> {};

// A test of a typed host used the unsaved values: once the edit is dropped,
// the page lists, and backs up, the saved row's server again.
TEST_P(ConnectionFollowsTheSavedRow, AfterATestOfATypedHostTheDroppedEditGoesBackToTheSavedServer)
{
    FileServer saved({"alpha", "beta"});
    FileServer typed({"altrove"});
    openWindow({to("Alfa", *saved)});
    auto* host = control<DataEdit>("DBEdit2");
    host->selectAll();
    typeText(host, QString::fromStdString(typed->address()));
    press("BitBtn8");
    ASSERT_EQ(modals_.messages, QStringList{QStringLiteral("Test|Connessione riuscita ")});

    GetParam().drop(*this);
    settle();
    EXPECT_EQ(host->text(), QString::fromStdString(saved->address()));

    press("BitBtn1");
    EXPECT_EQ(items(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(control<QLabel>("ServerLabel")->text(),
              QStringLiteral("Server: Alfa (") + QString::fromStdString(saved->address()) + QStringLiteral(")"));
    select("beta");
    modals_.saveAnswers.push_back(QString::fromStdString(dir_.file("beta.bak")));
    press("Button5");
    ASSERT_EQ(saved->backups().size(), 1u);
    EXPECT_EQ(saved->backups()[0].database, "beta");
    EXPECT_TRUE(typed->backups().empty());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Drops, ConnectionFollowsTheSavedRow,
    testing::Values(EditDropped{"NavigatorCancel",
                                [](DatabasesPage& p) {
                                    p.control<DataNavigator>("DBNavigator1")->button(DataNavigator::Cancel)->click();
                                }},
                    EditDropped{"EscapeInTheList",
                                [](DatabasesPage& p) { pressKey(p.control<DataGrid>("DBGrid2"), Qt::Key_Escape); }}),
    [](const testing::TestParamInfo<EditDropped>& info) { return std::string(info.param.name); });

// Server work that waits on a server says what it does, with which server,
// for how long, and offers "Annulla", on the page where it was asked for.
struct SilentLogin {
    const char* name;
    const char* button;
    const char* notice;
    const char* bar;
    const char* cancel;
};

std::ostream& operator<<(std::ostream& out, const SilentLogin& c) { return out << c.name; }

class LabelledWork : public DatabasesPage, public testing::WithParamInterface<SilentLogin> {};

TEST_P(LabelledWork, ALoginToASilentServerIsNamedTimedAndCanBeGivenUp)
{
    const SilentLogin& c = GetParam();
    FileServer server({"alpha"});
    server->setSilentLogin(true);
    openWindow({to("Sede", *server)});
    QTest::mouseClick(control<QPushButton>(c.button), Qt::LeftButton);

    auto* notice = control<QLabel>(c.notice);
    auto* cancel = control<QPushButton>(c.cancel);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible() && cancel->isVisible(), 5000);
    EXPECT_EQ(notice->text(), QStringLiteral("Connessione a ") + QString::fromStdString(server->address()) +
                                  QStringLiteral(" in corso…"));
    EXPECT_TRUE(control<QProgressBar>(c.bar)->isVisible());
    QTRY_VERIFY_WITH_TIMEOUT(control<QProgressBar>(c.bar)->text() == QStringLiteral("0:00:01"), 5000);
    EXPECT_TRUE(cancel->isEnabled());

    // The answer may be on its way: it is given a moment, the notice
    // staying and "Annulla" done meanwhile.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(cancel->isEnabled());
    EXPECT_TRUE(waitForServerWork(*form_, 10000));
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(form_->serverSession().connected());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Pages, LabelledWork,
                         testing::Values(SilentLogin{"TestOnTheServerPage", "BitBtn8", "ServerPageNotice",
                                                     "ServerPageProgress", "ServerPageCancel"},
                                         SilentLogin{"AvantiOnTheDatabasesPage", "BitBtn1", "Label10", "ProgressBar1",
                                                     "Button6"}),
                         [](const testing::TestParamInfo<SilentLogin>& info) { return std::string(info.param.name); });

// --- The backup ------------------------------------------------------------------

struct NoSelection {
    const char* name;
    std::vector<std::string> databases;
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const NoSelection& c) { return out << c.name; }

class DatabasesPageNoSelection : public DatabasesPage, public testing::WithParamInterface<NoSelection> {};

TEST_P(DatabasesPageNoSelection, ShowsErroreAndNoDialog)
{
    FileServer server(GetParam().databases);
    openWindow({to("Sede", *server)});
    showDatabasesPage();

    press("Button5");

    EXPECT_EQ(modals_.messages, QStringList{"Errore|Non hai specificato nessun database per il quale fare il backup."});
    EXPECT_EQ(modals_.messageKinds, std::vector{ModalWindows::MessageKind::Error});
    EXPECT_TRUE(modals_.saveRequests.empty());
    EXPECT_TRUE(server->backups().empty());
}

INSTANTIATE_TEST_SUITE_P(Lists, DatabasesPageNoSelection,
                         testing::Values(NoSelection{"EmptyList", {}}, NoSelection{"NothingSelected", {"alpha"}}),
                         [](const testing::TestParamInfo<NoSelection>& info) { return std::string(info.param.name); });

TEST_F(DatabasesPage, CancelledDialogDoesNothing)
{
    FileServer server({"alpha"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("alpha");
    server->clearRecords();

    modals_.saveAnswers.push_back(std::nullopt);
    press("Button5");

    EXPECT_EQ(modals_.saveRequests.size(), 1u);
    EXPECT_TRUE(server->batches().empty());
    EXPECT_TRUE(server->backups().empty());
    EXPECT_TRUE(modals_.messages.isEmpty());
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_EQ(selection(), QStringList{"alpha"});
}

struct Backup {
    const char* name;
    std::string database;
    std::string fileName; // in the test's folder
    std::string statement; // as the server receives it; "%1" stands for the test's folder
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const Backup& c) { return out << c.name; }

class DatabasesPageBackup : public DatabasesPage, public testing::WithParamInterface<Backup> {};

TEST_P(DatabasesPageBackup, SendsTheSelectedNameAndChosenPathAndReportsCompletion)
{
    const Backup& c = GetParam();
    FileServer server({"alpha", c.database, "omega"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    const QStringList listed = items();
    ASSERT_EQ(listed.size(), 3);
    select(QString::fromStdString(c.database));
    const std::string path = dir_.file(c.fileName);

    modals_.saveAnswers.push_back(QString::fromStdString(path));
    press("Button5");

    ASSERT_EQ(modals_.saveRequests.size(), 1u);
    const ScriptedModalWindows::SaveRequest& asked = modals_.saveRequests[0];
    EXPECT_EQ(asked.title, QStringLiteral("Backup database"));
    EXPECT_EQ(asked.filter, QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"));
    EXPECT_EQ(asked.defaultSuffix, QStringLiteral("bak"));
    EXPECT_EQ(asked.initialName, QString());

    std::vector<std::string> sent;
    for (const std::string& batch : server->batches())
        if (batch.rfind("BACKUP", 0) == 0)
            sent.push_back(batch);
    QString statement = QString::fromStdString(c.statement);
    statement.replace(QStringLiteral("%1"), QString::fromStdString(dir_.path().string()));
    EXPECT_EQ(sent, std::vector<std::string>{statement.toStdString()});
    ASSERT_EQ(server->backups().size(), 1u);
    EXPECT_EQ(server->backups()[0].database, c.database);
    EXPECT_EQ(server->backups()[0].path, path);
    EXPECT_TRUE(server->backups()[0].succeeded);
    EXPECT_TRUE(std::filesystem::exists(path));

    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di ") + QString::fromStdString(c.database) +
                          QStringLiteral(" è stato completato.")});
    EXPECT_EQ(modals_.messageKinds, std::vector{ModalWindows::MessageKind::Information});
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_EQ(items(), listed);
    EXPECT_EQ(selection(), QStringList{QString::fromStdString(c.database)});
    EXPECT_TRUE(form_->serverSession().connected());
}

INSTANTIATE_TEST_SUITE_P(
    Names, DatabasesPageBackup,
    testing::Values(Backup{"Plain", "Vendite", "vendite.bak",
                           "BACKUP DATABASE [Vendite] TO DISK = N'%1/vendite.bak' WITH FORMAT, STATS = 5"},
                    Backup{"AccentsAndBlanks", "Città e  paesi", "città 2026.bak",
                           "BACKUP DATABASE [Città e  paesi] TO DISK = N'%1/città 2026.bak' "
                           "WITH FORMAT, STATS = 5"},
                    Backup{"BracketAndQuote", "a]b[c", "l'archivio; finale.bak",
                           "BACKUP DATABASE [a]]b[c] TO DISK = N'%1/l''archivio; finale.bak' "
                           "WITH FORMAT, STATS = 5"}),
    [](const testing::TestParamInfo<Backup>& info) { return std::string(info.param.name); });

// A selection's last backup is read unseen, and nothing is disabled for it:
// a backup asked for meanwhile makes the read give way, and goes through.
TEST_F(DatabasesPage, ABackupAskedForWhileTheHistoryIsReadGoesThrough)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    const QList<QListWidgetItem*> beta = list()->findItems(QStringLiteral("beta"), Qt::MatchExactly);
    ASSERT_EQ(beta.size(), 1);
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(beta[0]).center());
    const ServerWork* reading = form_->serverSession().running();
    ASSERT_TRUE(reading && reading->kind == ServerWorkKind::History);

    modals_.saveAnswers.push_back(QString::fromStdString(dir_.file("beta.bak")));
    press("Button5");

    EXPECT_EQ(modals_.messages, QStringList{QStringLiteral("Backup completato|Il backup di beta è stato completato.")});
    ASSERT_EQ(server->backups().size(), 1u);
    EXPECT_EQ(server->backups()[0].database, "beta");
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(control<QPushButton>("Button5")->isEnabled());
}

// The file chosen last is offered again for the same database only: for
// another one, Enter would overwrite the first one's backup.
TEST_F(DatabasesPage, TheDialogOffersTheLastFileForTheSameDatabaseANameOfItsOwnForAnother)
{
    FileServer server({"alpha", "beta", "Città: 2026/Q1"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    const QString folder = QString::fromStdString(dir_.path().string()) + QLatin1Char('/');
    const QString first = folder + QStringLiteral("primo.bak");
    const auto offeredFor = [this](const QString& database, std::optional<QString> answer) {
        select(database);
        modals_.saveAnswers.push_back(std::move(answer));
        press("Button5");
        return modals_.saveRequests.back().initialName;
    };

    EXPECT_EQ(offeredFor(QStringLiteral("alpha"), first), QString());
    EXPECT_EQ(offeredFor(QStringLiteral("alpha"), std::nullopt), first);
    EXPECT_EQ(offeredFor(QStringLiteral("beta"), std::nullopt), folder + QStringLiteral("beta.bak"));
    // A cancelled dialog forgets nothing: alpha's file is still the last.
    EXPECT_EQ(offeredFor(QStringLiteral("alpha"), std::nullopt), first);
    EXPECT_EQ(offeredFor(QStringLiteral("Città: 2026/Q1"), std::nullopt),
              folder + QStringLiteral("Città_ 2026_Q1.bak"));
    EXPECT_EQ(offeredFor(QStringLiteral("beta"), folder + QStringLiteral("b2.bak")),
              folder + QStringLiteral("beta.bak"));
    EXPECT_EQ(offeredFor(QStringLiteral("beta"), std::nullopt), folder + QStringLiteral("b2.bak"));
    EXPECT_EQ(offeredFor(QStringLiteral("alpha"), std::nullopt), folder + QStringLiteral("alpha.bak"));

    ASSERT_EQ(server->backups().size(), 2u);
    EXPECT_EQ(server->backups()[0].path, first.toStdString());
    EXPECT_EQ(server->backups()[1].path, dir_.file("b2.bak"));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

struct FailedBackup {
    const char* name;
    std::function<std::string(FileServer&, const TempDir&)> arrange; // gives the path to answer
    QString expectedMessage; // "%1" stands for the path
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const FailedBackup& c) { return out << c.name; }

class DatabasesPageFailedBackup : public DatabasesPage, public testing::WithParamInterface<FailedBackup> {};

TEST_P(DatabasesPageFailedBackup, HidesTheNoticeAndReportsTheServersLines)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("beta");
    const std::string path = GetParam().arrange(server, dir_);

    modals_.saveAnswers.push_back(QString::fromStdString(path));
    press("Button5");

    ASSERT_EQ(modals_.reports.size(), 1);
    QString expected = GetParam().expectedMessage;
    expected.replace(QStringLiteral("%1"), QString::fromStdString(path));
    // First which backup failed, then the server's lines as they came.
    EXPECT_EQ(modals_.reports[0], QStringLiteral("Il backup di beta in ") + QString::fromStdString(path) +
                                      QStringLiteral(" non è riuscito.\r\n") + expected + kReportTail);
    EXPECT_TRUE(modals_.messages.isEmpty());
    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_EQ(items(), (QStringList{"alpha", "beta"}));
    EXPECT_EQ(selection(), QStringList{"beta"});
}

INSTANTIATE_TEST_SUITE_P(
    Failures, DatabasesPageFailedBackup,
    testing::Values(FailedBackup{"DatabaseDroppedMeanwhile",
                                 [](FileServer& server, const TempDir& dir) {
                                     server.setDatabases({"alpha"});
                                     return dir.file("beta.bak");
                                 },
                                 QStringLiteral("Database 'beta' does not exist. Make sure that the name is entered "
                                                "correctly.\r\nBACKUP DATABASE is terminating abnormally.")},
                    FailedBackup{
                        "PathTheServerCannotWrite",
                        [](FileServer&, const TempDir& dir) { return dir.file("missing/beta.bak"); },
                        QStringLiteral("Cannot open backup device '%1'. Operating system error 3(The system cannot "
                                       "find the path specified.).\r\nBACKUP DATABASE is terminating abnormally.")}),
    [](const testing::TestParamInfo<FailedBackup>& info) { return std::string(info.param.name); });

// A path chosen in the dialog that would show as another file, or that a
// plain conversion would turn into another one ("?" for a lone surrogate),
// is refused before anything is sent.
TEST_F(DatabasesPage, APathThatIsNotWhatItShowsIsNeverSent)
{
    FileServer server({"alpha", "beta"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    const QString folder = QString::fromStdString(dir_.path().string());
    const std::vector<std::pair<QString, QString>> cases = {
        {folder + QStringLiteral("/beta") + QChar(0xD800) + QStringLiteral(".bak"),
         QStringLiteral("The backup file's path is not valid UTF-8.")},
        {folder + QStringLiteral("/exe.") + QChar(0x202E) + QStringLiteral("kab"),
         QStringLiteral("The backup file's path holds a control character (U+202E).")},
        {folder + QStringLiteral("/beta") + QChar(0x2028) + QStringLiteral(".bak"),
         QStringLiteral("The backup file's path holds a control character (U+2028).")},
    };
    for (const auto& [path, message] : cases) {
        select("beta");
        modals_.saveAnswers.push_back(path);
        press("Button5");
        ASSERT_EQ(modals_.reports.size(), 1);
        EXPECT_EQ(modals_.reports.takeFirst(), message + kReportTail);
    }
    EXPECT_TRUE(server->backups().empty());
}

// Watches the busy notice from the window's thread: whether it is shown, and
// how often it was painted while shown.
class NoticeWatch : public QObject {
public:
    explicit NoticeWatch(QWidget* notice) { notice->installEventFilter(this); }

    std::atomic<bool> shown{false};
    std::atomic<int> paintsWhileShown{0};

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            shown = true;
        else if (event->type() == QEvent::Hide)
            shown = false;
        else if (event->type() == QEvent::Paint && shown)
            ++paintsWhileShown;
        return false;
    }
};

TEST_F(DatabasesPage, TheNoticeIsShownAndPaintedWhenTheStatementGoesOut)
{
    FileServer server({"alpha"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    select("alpha");
    NoticeWatch watch(busyNotice());
    // The window's thread waits for the server during the delay; what the
    // notice went through until then is what the user sees.
    server->setBackupDelay(std::chrono::milliseconds(500));
    bool started = false;
    bool shownThen = false;
    int paintsThen = 0;
    std::thread observer([&] {
        started = server->waitForBackupsStarted(1, std::chrono::seconds(30));
        shownThen = watch.shown;
        paintsThen = watch.paintsWhileShown;
    });

    modals_.saveAnswers.push_back(QString::fromStdString(dir_.file("alpha.bak")));
    press("Button5");
    observer.join();

    ASSERT_TRUE(started);
    EXPECT_TRUE(shownThen);
    EXPECT_GT(paintsThen, 0);
    EXPECT_FALSE(watch.shown);
    EXPECT_EQ(modals_.messages.size(), 1);
}

} // namespace
