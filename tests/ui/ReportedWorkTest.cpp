// What the window reports is what happened, offscreen against the TDS test
// server: the list is the named server's, each notice names the work that
// runs, a stopped verification leaves the backup written, confirmed work
// never waits for a history read, and a name shows as what it is.

#include "DelayingProxy.h"
#include "KeyTyping.h"
#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerBackups.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "ui/DataEdit.h"
#include "ui/DataGrid.h"
#include "ui/DataNavigator.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Longer than any test waits: the work ends only when stopped.
constexpr std::chrono::seconds kLongWork{10};

// A server with these databases that takes longer than any test waits for
// one part of its work (`delay`: a listing, a verification).
TdsTestServerOptions slowAt(std::chrono::milliseconds TdsFaults::*delay, std::vector<std::string> names)
{
    TdsTestServerOptions options = serverWith(std::move(names));
    options.*delay = kLongWork;
    return options;
}

TypedConnection to(const std::string& descr, const TdsTestServer& server)
{
    return {descr, server.address(), 0, "sa", "secret"};
}

class ReportedWork : public testing::Test {
public:
    static void SetUpTestSuite() { offscreenApplication(); }

    void SetUp() override { ErrorReportingApplication::instance()->setModalWindows(&modals_); }

    // The window on these saved connections, on its Server page.
    void openWindow(const std::vector<TypedConnection>& rows)
    {
        writeSavedConnections(dir_.path(), rows);
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    template <typename W>
    W* control(const char* name) const
    {
        W* found = form_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    void click(const char* button) const { QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton); }
    void settle() const { EXPECT_TRUE(waitForServerWork(*form_)); }
    // Makes a page current without waiting for the work its showing starts.
    void turnTo(const char* page) const
    {
        control<QTabWidget>("PageControl1")->setCurrentWidget(control<QWidget>(page));
    }

    QListWidget* list() const { return control<QListWidget>("ldb"); }
    QLabel* notice() const { return control<QLabel>("Label10"); }
    QStringList items() const
    {
        QStringList texts;
        for (int row = 0; row < list()->count(); ++row)
            texts << list()->item(row)->text();
        return texts;
    }
    // Selects the item showing `shown`; the work its selection starts (the
    // history read) is left running.
    void selectShown(const QString& shown) const
    {
        const QList<QListWidgetItem*> found = list()->findItems(shown, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << shown.toStdString();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(found[0]).center());
    }
    // Starts a backup of the item showing `shown` into `file`, without
    // waiting for it.
    void startBackup(const QString& shown, const std::string& file)
    {
        selectShown(shown);
        settle();
        modals_.saveAnswers.push_back(QString::fromStdString(file));
        click("Button5");
    }

    ScriptedModalWindows modals_;
    TempDir dir_;
    TempDir disk_;
    // A slow link to the server, where a test needs one: it outlives the
    // window, which talks over it to the end.
    std::unique_ptr<DelayingProxy> link_;
    std::unique_ptr<MainWindow> form_;
};

// --- The list is the named server's --------------------------------------------

// How the other server's open ends without an answer: it fails, or the
// user gives up a login the server does not answer.
struct OpenEnded {
    const char* name;
    bool answered;
    std::function<void(ReportedWork&)> end;
};

std::ostream& operator<<(std::ostream& out, const OpenEnded& c) { return out << c.name; }

class OtherServerUnopened : public ReportedWork, public testing::WithParamInterface<OpenEnded> {};

// The page names the new server: a list of the old one's databases under
// its name would have a backup of one of them sent to the new one.
TEST_P(OtherServerUnopened, LeavesNothingOfThePreviousServersList)
{
    TdsTestServer sede(serverWith({"alpha", "beta"}));
    TdsTestServer other(serverWith({"gamma"}));
    const std::string otherAddress = other.address();
    if (GetParam().answered)
        other.stop();
    else
        other.setSilentLogin(true);
    openWindow({to("Sede", sede), {"Succursale", otherAddress, 0, "sa", "secret"}});
    turnTo("TabSheet2");
    settle();
    selectShown(QStringLiteral("beta"));
    settle();
    ASSERT_EQ(items(), (QStringList{"alpha", "beta"}));

    turnTo("TabSheet1");
    moveToDescription(form_->savedConnections(), "Succursale");
    settle();
    turnTo("TabSheet2");
    GetParam().end(*this);

    EXPECT_TRUE(items().isEmpty()) << items().join(',').toStdString();
    EXPECT_TRUE(control<QLabel>("lastBackupLabel")->isHidden());
}

INSTANTIATE_TEST_SUITE_P(
    Ends, OtherServerUnopened,
    testing::Values(OpenEnded{"Failed", true,
                              [](ReportedWork& t) {
                                  t.settle();
                                  EXPECT_EQ(t.modals_.reports.size(), 1);
                              }},
                    OpenEnded{"Cancelled", false,
                              [](ReportedWork& t) {
                                  auto* cancel = t.control<QPushButton>("Button6");
                                  ASSERT_TRUE(waitUntil([cancel] { return cancel->isVisible(); }, 5000));
                                  QTest::mouseClick(cancel, Qt::LeftButton);
                                  EXPECT_TRUE(waitForServerWork(*t.form_, 10000));
                                  EXPECT_EQ(t.modals_.messages,
                                            QStringList{QStringLiteral(
                                                "Connessione annullata|La connessione al server è stata annullata.")});
                              }}),
    [](const testing::TestParamInfo<OpenEnded>& info) { return std::string(info.param.name); });

// --- Each notice names its work ---------------------------------------------------

// Once logged in, a listing says it reads the databases, and its cancel says
// that the reading was given up, not the connection.
TEST_F(ReportedWork, AListingSaysItReadsTheDatabasesOnceLoggedInAndSoDoesItsCancel)
{
    TdsTestServer server(slowAt(&TdsFaults::listingDelay, {"alpha"}));
    openWindow({to("Sede", server)});

    click("BitBtn1");
    const QString listing = QStringLiteral("Lettura dei database di ") + QString::fromStdString(server.address()) +
                            QStringLiteral(" in corso…");
    ASSERT_TRUE(waitUntil([&] { return notice()->isVisible() && notice()->text() == listing; }, 5000))
        << notice()->text().toStdString();
    click("Button6");
    EXPECT_TRUE(waitForServerWork(*form_, 10000));

    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Lettura annullata|La lettura dei database del server è stata annullata.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_TRUE(items().isEmpty());
}

// --- A stopped verification -------------------------------------------------------

// The backup is on the server's disk once the read-back runs: "Annulla" asks
// about the read-back, and the end tells the backup done, its read-back not.
TEST_F(ReportedWork, ACancelDuringTheVerificationAsksAboutItAndLeavesTheBackupWritten)
{
    TdsTestServer server(slowAt(&TdsFaults::verifyDelay, {"alpha"}));
    openWindow({to("Sede", server)});
    turnTo("TabSheet2");
    settle();
    control<QCheckBox>("verifyCheckBox")->setChecked(true);
    const std::string file = disk_.file("alpha.bak");
    startBackup(QStringLiteral("alpha"), file);
    ASSERT_TRUE(waitUntil([this] { return notice()->text() == QStringLiteral("Verifica in corso…"); }, 5000));

    modals_.stopVerificationAnswers = {true};
    click("Button6");
    EXPECT_TRUE(waitForServerWork(*form_, 10000));

    EXPECT_EQ(modals_.stopVerificationQuestions, QStringList{QStringLiteral("alpha")});
    EXPECT_TRUE(modals_.stopBackupQuestions.isEmpty());
    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Verifica annullata|Il backup di alpha è stato completato, ma la sua verifica "
                                         "è stata annullata: il file non è stato verificato.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_TRUE(server.backups()[0].succeeded);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(server.attentionsReceived(), 1u);
}

// --- Nothing waits for a history read ----------------------------------------------

// A server slow to answer, behind a link that hands its answers on late, or
// one that stops answering: what the user confirms meanwhile runs, or
// closes, at once.
struct DuringAStall {
    const char* name;
    std::function<void(ReportedWork&, TdsTestServer&, DelayingProxy&)> act;
};

std::ostream& operator<<(std::ostream& out, const DuringAStall& c) { return out << c.name; }

class StalledServer : public ReportedWork, public testing::WithParamInterface<DuringAStall> {};

TEST_P(StalledServer, ConfirmedWorkIsNeverKeptWaiting)
{
    TdsTestServer server(slowAt(&TdsFaults::verifyDelay, {"alpha", "beta"}));
    link_ = std::make_unique<DelayingProxy>(server.port());
    openWindow({{"Sede", link_->address(), 0, "sa", "secret"}});
    turnTo("TabSheet2");
    settle();
    GetParam().act(*this, server, *link_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StalledServer,
    testing::Values(
        // The backup's notice and "Annulla" show as it is confirmed, and the
        // page's buttons are disabled: nothing can drop it.
        DuringAStall{"BackupConfirmedDuringAHistoryRead",
                     [](ReportedWork& t, TdsTestServer& server, DelayingProxy& link) {
                         link.setDelay(kLongWork);
                         t.selectShown(QStringLiteral("alpha"));
                         t.modals_.saveAnswers.push_back(QString::fromStdString(t.disk_.file("alpha.bak")));
                         t.click("Button5");
                         EXPECT_TRUE(t.notice()->isVisible());
                         EXPECT_TRUE(t.control<QPushButton>("Button6")->isVisible());
                         EXPECT_FALSE(t.control<QPushButton>("Button1")->isEnabled());
                         link.setDelay(std::chrono::milliseconds(0));
                         t.click("Button1");
                         t.settle();
                         EXPECT_EQ(
                             t.modals_.messages,
                             QStringList{QStringLiteral("Backup completato|Il backup di alpha è stato completato.")});
                         ASSERT_EQ(server.backups().size(), 1u);
                         EXPECT_TRUE(server.backups()[0].succeeded);
                     }},
        // Nobody waits for the read's answer: the window closes as it is
        // asked to, with nothing to tell.
        DuringAStall{"ClosingDuringAHistoryRead",
                     [](ReportedWork& t, TdsTestServer&, DelayingProxy& link) {
                         link.setDelay(kLongWork);
                         t.selectShown(QStringLiteral("alpha"));
                         ASSERT_TRUE(t.form_->serverWorkRunning());
                         t.form_->close();
                         EXPECT_TRUE(waitUntil([&t] { return !t.form_->isVisible(); }, 1000));
                         EXPECT_TRUE(t.modals_.messages.isEmpty());
                         EXPECT_TRUE(t.modals_.reports.isEmpty());
                     }},
        // A server that does not acknowledge the stop is not waited for
        // either once the user has said Sì.
        DuringAStall{"ClosingDuringAStalledVerification",
                     [](ReportedWork& t, TdsTestServer& server, DelayingProxy&) {
                         t.control<QCheckBox>("verifyCheckBox")->setChecked(true);
                         t.startBackup(QStringLiteral("beta"), t.disk_.file("beta.bak"));
                         ASSERT_TRUE(waitUntil(
                             [&t] { return t.notice()->text() == QStringLiteral("Verifica in corso…"); }, 5000));
                         server.setSilentAfterLogin(true);
                         t.modals_.cancelBackupAnswers.push_back(true);
                         t.form_->close();
                         EXPECT_TRUE(waitUntil([&t] { return !t.form_->isVisible(); }, 5000));
                         EXPECT_EQ(t.modals_.cancelBackupQuestions, 1);
                         EXPECT_TRUE(t.modals_.messages.isEmpty());
                         EXPECT_TRUE(t.modals_.reports.isEmpty());
                     }}),
    [](const testing::TestParamInfo<DuringAStall>& info) { return std::string(info.param.name); });

// --- Names show as what they are ------------------------------------------------

// Three databases that would read as one "Vendite" are three names; the one
// chosen is the one backed up; a description from the table shows the same
// way, and none can be typed.
TEST_F(ReportedWork, NamesThatWouldLookAlikeAreShownEscapedAndRefusedInDescriptions)
{
    TdsTestServer server(serverWith({"Vendite", "Vend\u200Bite", "Vendite\uFEFF"}));
    openWindow({to("Sede", server), to("Sede\u200D", server)});
    EXPECT_EQ(control<DataGrid>("DBGrid2")->model()->index(1, 0).data().toString(), QStringLiteral("Sede\\u200d"));
    auto* description = control<DataEdit>("DBEdit1");
    description->setFocus();
    description->end(false);
    typeText(description, QStringLiteral("\u200B2\uFEFF\u061C"));
    EXPECT_EQ(description->text(), QStringLiteral("Sede2")) << "only the plain character got in";
    control<DataNavigator>("DBNavigator1")->button(DataNavigator::Cancel)->click();

    moveToDescription(form_->savedConnections(), "Sede\u200D");
    turnTo("TabSheet2");
    settle();
    EXPECT_EQ(control<QLabel>("ServerLabel")->text(),
              QStringLiteral("Server: Sede\\u200d (") + QString::fromStdString(server.address()) + QStringLiteral(")"));
    QStringList names = items();
    names.sort();
    EXPECT_EQ(names, (QStringList{"Vend\\u200bite", "Vendite", "Vendite\\ufeff"}));
    startBackup(QStringLiteral("Vend\\u200bite"), disk_.file("v.bak"));
    settle();

    ASSERT_EQ(server.backups().size(), 1u);
    EXPECT_EQ(server.backups()[0].database, "Vend\u200Bite");
    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di Vend\\u200bite è stato completato.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
}

} // namespace
