// The Databases page's backup options and its line about the selected
// database's last full backup, offscreen against the TDS test server.

#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerBackups.h"
#include "ServerWorkWait.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class BackupOptions : public testing::Test {
public:
    static void SetUpTestSuite() { offscreenApplication(); }

    void SetUp() override { ErrorReportingApplication::instance()->setModalWindows(&modals_); }

    // The window on the server's Databases page, its list filled.
    void openOn(const TdsTestServer& server)
    {
        writeSavedConnections(dir_.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        control<QTabWidget>("PageControl1")->setCurrentWidget(control<QWidget>("TabSheet2"));
        settle();
    }

    template <typename W>
    W* control(const char* name) const
    {
        W* found = form_->findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // A click on the box itself, as a user ticks it.
    void tick(const char* box) const
    {
        auto* found = control<QCheckBox>(box);
        QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(8, found->height() / 2));
        EXPECT_TRUE(found->isChecked()) << box;
    }

    void settle() const { EXPECT_TRUE(waitForServerWork(*form_)); }

    void select(const QString& name) const
    {
        auto* list = control<QListWidget>("ldb");
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        settle();
    }

    void backUpSelected(const std::string& file)
    {
        modals_.saveAnswers.push_back(QString::fromStdString(file));
        QTest::mouseClick(control<QPushButton>("Button5"), Qt::LeftButton);
        settle();
    }

    // The whole line: a long path is shortened on the page, whole in the
    // tooltip.
    QString lastBackupLine() const
    {
        const QLabel* label = control<QLabel>("lastBackupLabel");
        return label->toolTip().isEmpty() ? label->text() : label->toolTip();
    }

    // Whether the line names a backup into `file` that finished within the
    // last minute.
    bool tellsJustNow(const std::string& file) const
    {
        const QDateTime now = QDateTime::currentDateTime();
        for (const QDateTime& when : {now, now.addSecs(-60)})
            if (lastBackupLine() == QStringLiteral("Ultimo backup completo: ") +
                                        when.toString(QStringLiteral("dd/MM/yyyy HH:mm")) + QStringLiteral(" — ") +
                                        QString::fromStdString(file))
                return true;
        return false;
    }

    ScriptedModalWindows modals_;
    TempDir dir_;
    TempDir disk_;
    std::unique_ptr<MainWindow> form_;
};

TEST_F(BackupOptions, TheOptionsReachTheStatementAndTheNoticeTellsTheVerification)
{
    TdsTestServerOptions options = serverWith({"alpha", "Vendite"});
    options.backupDelay = std::chrono::milliseconds(300);
    TdsTestServer server(options);
    openOn(server);
    for (const char* box : {"verifyCheckBox", "copyOnlyCheckBox", "compressCheckBox"}) {
        EXPECT_FALSE(control<QCheckBox>(box)->isChecked()) << box;
        tick(box);
    }
    select(QStringLiteral("Vendite"));
    QStringList notices;
    QObject::connect(&form_->serverSession(), &ServerSession::verificationStarted, form_.get(), [&] {
        notices << (control<QLabel>("Label10")->isVisible() ? control<QLabel>("Label10")->text() : QString());
    });
    const std::string file = disk_.file("v.bak");
    backUpSelected(file);

    EXPECT_EQ(notices, QStringList{QStringLiteral("Verifica in corso…")});
    const std::vector<std::string> expected{"BACKUP DATABASE [Vendite] TO DISK = N'" + file +
                                                "' WITH FORMAT, CHECKSUM, COPY_ONLY, COMPRESSION, STATS = 5",
                                            "RESTORE VERIFYONLY FROM DISK = N'" + file + "' WITH CHECKSUM"};
    EXPECT_EQ(backupBatches(server), expected);
    EXPECT_EQ(modals_.messages,
              QStringList{QStringLiteral("Backup completato|Il backup di Vendite è stato completato.")});
    EXPECT_TRUE(modals_.reports.isEmpty());
    // The backup just made is the one the line names.
    EXPECT_TRUE(tellsJustNow(file)) << lastBackupLine().toStdString();
}

TEST_F(BackupOptions, AFailedVerificationIsReportedAsSuch)
{
    TdsTestServerOptions options = serverWith({"Vendite"});
    options.corruptBackups = true;
    TdsTestServer server(options);
    openOn(server);
    tick("verifyCheckBox");
    select(QStringLiteral("Vendite"));
    const std::string file = disk_.file("v.bak");
    backUpSelected(file);

    EXPECT_TRUE(modals_.messages.isEmpty()) << modals_.messages.join('\n').toStdString();
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].contains(QStringLiteral("The backup of \"Vendite\" was written to \"") +
                                            QString::fromStdString(file) +
                                            QStringLiteral("\" but its verification failed:\r\n"
                                                           "Damage to the backup set was detected.\r\n"
                                                           "VERIFY DATABASE is terminating abnormally.")))
        << modals_.reports[0].toStdString();
    EXPECT_TRUE(control<QLabel>("Label10")->isHidden());
}

TEST_F(BackupOptions, TheLastBackupLineTellsTheSelectedDatabasesOwnOrNothing)
{
    for (const bool historyDenied : {false, true}) {
        TdsTestServerOptions options = serverWith({"alpha", "beta"});
        options.failHistory = historyDenied;
        TdsTestServer server(options);
        ServerConnection earlier;
        earlier.apply({server.address(), 0, "sa", Secret("secret"), {}});
        WorkMonitor unattended(WorkMonitor::Cancel::Never);
        backUp(earlier, "alpha", disk_.file("a.bak"), unattended);
        openOn(server);

        select(QStringLiteral("alpha"));
        if (historyDenied)
            EXPECT_EQ(lastBackupLine(), QString());
        else
            EXPECT_TRUE(tellsJustNow(disk_.file("a.bak"))) << lastBackupLine().toStdString();
        select(QStringLiteral("beta"));
        EXPECT_EQ(lastBackupLine(), QString()) << historyDenied;
        // Nothing to report either way: the history is no one's failure.
        EXPECT_TRUE(modals_.reports.isEmpty()) << modals_.reports.join('\n').toStdString();
        EXPECT_TRUE(modals_.messages.isEmpty());
        form_.reset();
        std::filesystem::remove(dir_.file("list.srv"));
        std::filesystem::remove(dir_.file("list.mdx"));
    }
}

} // namespace
