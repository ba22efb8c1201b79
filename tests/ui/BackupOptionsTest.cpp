// The Databases page's backup options, its choice of the kind of backup, and
// what it tells of the selected database's backups and recovery model,
// offscreen against the TDS test server.

#include "DatabasesPageOnServer.h"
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
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class BackupOptions : public DatabasesPageOnServer {
public:
    // A click on the kind's round button.
    void choose(const char* kind) const
    {
        auto* found = control<QRadioButton>(kind);
        QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(8, found->height() / 2));
        EXPECT_TRUE(found->isChecked()) << kind;
    }

    // The labels' texts that show on the page, a line break as a blank.
    QStringList shownLines(std::initializer_list<const char*> labels) const
    {
        QStringList lines;
        for (const char* name : labels) {
            const QLabel* label = control<QLabel>(name);
            if (label->isVisibleTo(form_.get()))
                lines << label->text().replace(QLatin1Char('\n'), QStringLiteral("  "));
        }
        return lines;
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

// What the page tells below the notice, in order.
const std::initializer_list<const char*> kDatabaseLines{"backupHistoryLabel", "recoveryModelLabel",
                                                        "logBackupDueLabel"};

// Each kind reaches the statement, the dialog's files and the words of its
// completion; "Solo copia" stays ticked but does not apply to a differential
// backup.
TEST_F(BackupOptions, TheKindChosenReachesTheStatementTheDialogAndTheCompletion)
{
    TdsTestServer server(serverWith({"Vendite"}));
    openOn(server);
    EXPECT_TRUE(control<QRadioButton>("fullKindButton")->isChecked());
    select(QStringLiteral("Vendite"));
    const std::string full = disk_.file("v.bak");
    backUpSelected(full);

    tick("copyOnlyCheckBox");
    choose("differentialKindButton");
    EXPECT_FALSE(control<QCheckBox>("copyOnlyCheckBox")->isEnabled());
    EXPECT_TRUE(control<QCheckBox>("copyOnlyCheckBox")->isChecked());
    const std::string differential = disk_.file("d.bak");
    backUpSelected(differential);
    // Enabled again after the work, still not for a differential backup.
    EXPECT_FALSE(control<QCheckBox>("copyOnlyCheckBox")->isEnabled());

    choose("logKindButton");
    EXPECT_TRUE(control<QCheckBox>("copyOnlyCheckBox")->isEnabled());
    const std::string log = disk_.file("l.trn");
    backUpSelected(log);

    const std::vector<std::string> expected{
        "BACKUP DATABASE [Vendite] TO DISK = N'" + full + "' WITH FORMAT, STATS = 5",
        "BACKUP DATABASE [Vendite] TO DISK = N'" + differential + "' WITH DIFFERENTIAL, FORMAT, STATS = 5",
        "BACKUP LOG [Vendite] TO DISK = N'" + log + "' WITH FORMAT, COPY_ONLY, STATS = 5"};
    EXPECT_EQ(backupBatches(server), expected);
    EXPECT_EQ(modals_.messages,
              (QStringList{QStringLiteral("Backup completato|Il backup di Vendite è stato completato."),
                           QStringLiteral("Backup completato|Il backup differenziale di Vendite è stato completato."),
                           QStringLiteral("Backup completato|Il backup del log di Vendite è stato completato.")}));
    // A log backup is offered as a .trn file, under the name chosen last.
    ASSERT_EQ(modals_.saveRequests.size(), 3u);
    EXPECT_EQ(modals_.saveRequests[1].defaultSuffix, QStringLiteral("bak"));
    EXPECT_EQ(modals_.saveRequests[2].defaultSuffix, QStringLiteral("trn"));
    EXPECT_EQ(modals_.saveRequests[2].filter, QStringLiteral("MSSQL Log Backup (*.trn);;Tutti i files (*)"));
    EXPECT_EQ(modals_.saveRequests[2].initialName, QString::fromStdString(disk_.file("d.trn")));
    EXPECT_TRUE(modals_.reports.isEmpty()) << modals_.reports.join('\n').toStdString();
}

// A database in SIMPLE has no log to back up: the page says its model and
// gives up a log backup chosen; one in FULL whose log has had no backup is
// flagged until it has one. The history then names every kind's latest.
TEST_F(BackupOptions, TheModelDecidesTheLogAndALogWithoutBackupIsFlagged)
{
    TdsTestServerOptions options;
    options.databases = {{"Vendite"}, {"Archivio", 360, TdsDatabaseState::Online, TdsRecoveryModel::Simple}};
    TdsTestServer server(options);
    openOn(server);
    select(QStringLiteral("Vendite"));
    EXPECT_EQ(shownLines(kDatabaseLines), (QStringList{QStringLiteral("Modello di recupero: FULL"),
                                                       QStringLiteral("Nessun backup del log nelle ultime 24 ore")}));
    choose("logKindButton");

    select(QStringLiteral("Archivio"));
    EXPECT_EQ(shownLines(kDatabaseLines), QStringList{QStringLiteral("Modello di recupero: SIMPLE")});
    EXPECT_FALSE(control<QRadioButton>("logKindButton")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>("fullKindButton")->isChecked());

    select(QStringLiteral("Vendite"));
    EXPECT_TRUE(control<QRadioButton>("logKindButton")->isEnabled());
    backUpSelected(disk_.file("v.bak"));
    EXPECT_EQ(lastBackupLine().left(24), QStringLiteral("Ultimo backup completo: "));
    choose("logKindButton");
    backUpSelected(disk_.file("v.trn"));

    const QStringList lines = shownLines(kDatabaseLines);
    ASSERT_EQ(lines.size(), 2) << lines.join('|').toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Ultimo completo: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d  "
                                                  "differenziale: nessuno  log: \\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d$"))
                    .match(lines[0])
                    .hasMatch())
        << lines[0].toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Modello di recupero: FULL"));
    EXPECT_EQ(control<QLabel>("backupHistoryLabel")->toolTip(),
              QStringLiteral("Completo: %1\nLog: %2")
                  .arg(QString::fromStdString(disk_.file("v.bak")), QString::fromStdString(disk_.file("v.trn"))));
    // The line of the full backup alone gives way to the line of every kind.
    EXPECT_FALSE(control<QLabel>("lastBackupLabel")->isVisibleTo(form_.get()));
    EXPECT_TRUE(modals_.reports.isEmpty()) << modals_.reports.join('\n').toStdString();
}

// A differential backup with no full one to build on is reported as such,
// in the window's words, with the server's lines.
TEST_F(BackupOptions, ADifferentialBackupWithoutBaseIsReportedAsSuch)
{
    TdsTestServer server(serverWith({"Vendite"}));
    openOn(server);
    select(QStringLiteral("Vendite"));
    choose("differentialKindButton");
    const std::string file = disk_.file("d.bak");
    backUpSelected(file);

    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(
        QStringLiteral("Il backup differenziale di Vendite in %1 non è riuscito.\r\nNon c'è un backup completo di "
                       "«Vendite» su cui basare il backup differenziale: fai prima un backup completo.\r\n"
                       "Cannot perform a differential backup for database \"Vendite\"")
            .arg(QString::fromStdString(file))))
        << modals_.reports[0].toStdString();
    EXPECT_TRUE(modals_.messages.isEmpty());
}

} // namespace
