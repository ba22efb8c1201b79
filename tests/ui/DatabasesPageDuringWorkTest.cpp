// The window while the Databases page's server work runs: the progress bar
// follows the server, other work is disabled, the window still paints, and
// closing or cancelling asks first.

#include "DatabasesPageFixture.h"

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

// --- The window during server work -------------------------------------------------

namespace {

// Counts the paints a widget receives.
class PaintCount : public QObject {
public:
    explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

// Longer than any test waits: the server reports progress every half second.
constexpr std::chrono::seconds kLongBackup{10};

class DatabasesPageDuringBackup : public DatabasesPage {
public:
    // Starts a backup of "alpha" that takes the server `delay`, and returns
    // once the server has begun it; the window's thread kept running.
    void startBackup(FileServer& server, std::chrono::milliseconds delay)
    {
        if (!form_)
            openWindow({to("Sede", *server)});
        showDatabasesPage();
        select("alpha");
        server->setBackupDelay(delay);
        modals_.saveAnswers.push_back(QString::fromStdString(dir_.file("alpha.bak")));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(server->waitForBackupsStarted(1, std::chrono::milliseconds(0)), 10000);
    }

    QProgressBar* bar() const { return control<QProgressBar>("ProgressBar1"); }
    QPushButton* cancelButton() const { return control<QPushButton>("Button6"); }
};

TEST_F(DatabasesPageDuringBackup, TheBarFollowsTheServersProgressAndOtherWorkIsDisabled)
{
    FileServer server({"alpha"});
    openWindow({to("Sede", *server)});
    showDatabasesPage();
    QList<int> values;
    QObject::connect(bar(), &QProgressBar::valueChanged, [&](int value) { values << value; });
    startBackup(server, std::chrono::milliseconds(3500));

    EXPECT_TRUE(busyNotice()->isVisible());
    EXPECT_TRUE(bar()->isVisible());
    EXPECT_TRUE(cancelButton()->isVisible());
    for (const char* name : {"Button1", "Button5", "BitBtn2"})
        EXPECT_FALSE(control<QPushButton>(name)->isEnabled()) << name;
    // The highlighted row stays the database being backed up.
    EXPECT_FALSE(list()->isEnabled());
    EXPECT_EQ(busyNotice()->toolTip(), QStringLiteral("Backup di alpha in ") +
                                           QString::fromStdString(dir_.file("alpha.bak")) +
                                           QStringLiteral(" in corso…"));
    auto* pages = control<QTabWidget>("PageControl1");
    EXPECT_FALSE(pages->isTabEnabled(0));
    // The window's thread goes on: a click on the Server tab is answered
    // (and refused), the page stays.
    QTest::mouseClick(pages->tabBar(), Qt::LeftButton, {}, pages->tabBar()->tabRect(0).center());
    EXPECT_EQ(pages->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
    QTRY_VERIFY_WITH_TIMEOUT(bar()->value() > 0 && bar()->text().contains(QStringLiteral("0:00:0")), 5000);

    settle();
    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di alpha è stato completato.")});
    // The server's reports as the clock ticks each second: its steps of 5,
    // rising.
    ASSERT_GE(values.size(), 2);
    for (int i = 1; i < values.size(); ++i)
        EXPECT_GT(values[i], values[i - 1]) << values[i];
    for (int value : values) {
        EXPECT_EQ(value % 5, 0) << value;
        EXPECT_LE(value, 100);
    }
    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_TRUE(bar()->isHidden());
    EXPECT_TRUE(cancelButton()->isHidden());
    EXPECT_TRUE(control<QPushButton>("Button5")->isEnabled());
    EXPECT_TRUE(list()->isEnabled());
    EXPECT_TRUE(pages->isTabEnabled(0));
}

// One click does not throw a long backup away: No lets it run to its end.
TEST_F(DatabasesPageDuringBackup, AnnullaAsksFirstAndNoKeepsTheBackup)
{
    FileServer server({"alpha"});
    startBackup(server, std::chrono::milliseconds(800));

    modals_.stopBackupAnswers = {false};
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    EXPECT_EQ(modals_.stopBackupQuestions, QStringList{QStringLiteral("alpha")});
    settle();

    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di alpha è stato completato.")});
    EXPECT_EQ(server->attentionsReceived(), 0u);
    EXPECT_TRUE(std::filesystem::exists(dir_.file("alpha.bak")));
}

// Sì ends the program whatever happened while the question was open: here
// the backup ended, and its "Backup completato" was answered, behind it.
TEST_F(DatabasesPageDuringBackup, ClosingSiClosesAlsoWhenTheBackupEndedBehindTheQuestion)
{
    FileServer server({"alpha"});
    startBackup(server, std::chrono::milliseconds(800));
    modals_.onCancelBackupQuestion = [this] { settle(); };
    modals_.cancelBackupAnswers.push_back(true);

    form_->close();

    QTRY_VERIFY_WITH_TIMEOUT(!form_->isVisible(), 5000);
    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di alpha è stato completato.")});
    EXPECT_EQ(server->attentionsReceived(), 0u);
}

TEST_F(DatabasesPageDuringBackup, AnnullaStopsTheBackupAndTheConnectionServesAgain)
{
    FileServer server({"alpha", "beta"});
    startBackup(server, kLongBackup);

    modals_.stopBackupAnswers = {true};
    QTest::mouseClick(cancelButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(modals_.stopBackupQuestions, QStringList{QStringLiteral("alpha")});

    EXPECT_EQ(modals_.messages, QStringList{QStringLiteral("Backup annullato|Il backup di alpha è stato annullato.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_EQ(server->attentionsReceived(), 1u);
    ASSERT_EQ(server->backups().size(), 1u);
    EXPECT_FALSE(server->backups()[0].succeeded);
    EXPECT_FALSE(std::filesystem::exists(dir_.file("alpha.bak")));
    EXPECT_TRUE(busyNotice()->isHidden());
    EXPECT_TRUE(bar()->isHidden());

    server.setDatabases({"alpha", "beta", "nuovo"});
    press("Button1");
    EXPECT_EQ(items(), (QStringList{"alpha", "beta", "nuovo"}));
    EXPECT_EQ(server->loggedInUsers().size(), 1u) << "the same connection serves again";
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(DatabasesPageDuringBackup, ClosingAsksAndNoKeepsTheBackupAndTheWindow)
{
    FileServer server({"alpha"});
    startBackup(server, std::chrono::milliseconds(800));
    modals_.cancelBackupAnswers.push_back(false);

    form_->close();
    EXPECT_EQ(modals_.cancelBackupQuestions, 1);
    EXPECT_TRUE(form_->isVisible());
    settle();

    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di alpha è stato completato.")});
    EXPECT_EQ(server->attentionsReceived(), 0u);
    EXPECT_TRUE(form_->isVisible());
}

TEST_F(DatabasesPageDuringBackup, ClosingAsksAndYesCancelsTheBackupThenCloses)
{
    FileServer server({"alpha"});
    startBackup(server, kLongBackup);
    modals_.cancelBackupAnswers.push_back(true);

    form_->close();
    settle();

    EXPECT_EQ(modals_.cancelBackupQuestions, 1);
    EXPECT_FALSE(form_->isVisible());
    EXPECT_EQ(server->attentionsReceived(), 1u);
    ASSERT_EQ(server->backups().size(), 1u);
    EXPECT_FALSE(server->backups()[0].succeeded);
    // Nothing more to say to a user who has left.
    EXPECT_TRUE(modals_.messages.isEmpty());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

TEST_F(DatabasesPage, AnnullaGivesUpALoginTheServerDoesNotAnswer)
{
    FileServer server({"alpha"});
    server->setSilentLogin(true);
    openWindow({to("Sede", *server)});
    control<QTabWidget>("PageControl1")->setCurrentWidget(control<QWidget>("TabSheet2"));
    QPushButton* cancel = control<QPushButton>("Button6");
    QTRY_VERIFY_WITH_TIMEOUT(cancel->isVisible(), 5000);

    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(waitForServerWork(*form_, 10000));

    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Connessione annullata|La connessione al server è stata annullata.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_FALSE(form_->serverSession().connected());
    EXPECT_TRUE(control<QPushButton>("Button1")->isEnabled());
}

// The page the user asked for is on the screen before the report of its
// failed on-show refresh covers it.
TEST_F(DatabasesPage, TheShownPageIsPaintedBeforeItsRefreshFailureIsReported)
{
    openWindow({{"Spento", deadAddress(), 0, "sa", "secret"}});
    PaintCount pagePaints(control<QWidget>("TabSheet2"));
    int paintsAtReport = -1;
    modals_.onReport = [&] { paintsAtReport = pagePaints.paints; };

    press("BitBtn1");

    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_GT(paintsAtReport, 0);
    EXPECT_EQ(control<QTabWidget>("PageControl1")->currentWidget()->objectName(), QStringLiteral("TabSheet2"));
}
