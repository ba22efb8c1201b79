// "Ripristina…" on the Databases page and its dialog, offscreen against the
// TDS test server: the backups the server recorded with the ones a moment
// needs marked, a new name proposed, the database replaced only once the
// user has said so, the restore's notice and outcome, and "Prova il
// ripristino" among the backup options.

#include "DatabasesPageOnServer.h"

#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "ui/RestoreDialog.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class RestoreFromTheWindow : public DatabasesPageOnServer {
public:
    RestoreFromTheWindow()
    {
        options_.databases = {{"master"}, {"Vendite"}, {"Acquisti"}};
        options_.dataFolder = "D:\\Data\\";
        options_.logFolder = "L:\\Log\\";
    }

    // The window on the server's Databases page, Vendite selected.
    void openOnVendite(const TdsTestServer& server)
    {
        openOn(server);
        select(QStringLiteral("Vendite"));
    }

    // Backs `database` up as an administrator would, on the server's clock
    // moved `hoursBack` hours into the past.
    void backUp(TdsTestServer& server, const std::string& statement, int hoursBack)
    {
        server.changeFaults([&](TdsFaults& f) { f.clockOffset = std::chrono::hours(-hoursBack); });
        ServerConnection connection;
        connection.apply({server.address(), 0, "sa", Secret("secret"), {}});
        WorkMonitor monitor;
        std::string sql = statement;
        const std::size_t at = sql.find("{dir}");
        if (at != std::string::npos)
            sql.replace(at, 5, disk_.path().string());
        connection.query(sql, monitor);
        server.changeFaults([](TdsFaults& f) { f.clockOffset = {}; });
    }

    // Presses "Ripristina…" with `user` playing the dialog once it has read
    // the backups; the work the dialog's answer starts is waited for.
    void restoreWith(const std::function<bool(RestoreDialog&)>& user)
    {
        modals_.onDialog = [&](QDialog& dialog) {
            auto& restore = dynamic_cast<RestoreDialog&>(dialog);
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return !restore.findChild<QLabel*>("planLabel")->text().endsWith(QStringLiteral("in corso…")); },
                10000));
            return user(restore);
        };
        QTest::mouseClick(control<QPushButton>("restoreButton"), Qt::LeftButton);
        settle();
    }

    template <typename W>
    static W* in(QDialog& dialog, const char* name)
    {
        W* found = dialog.findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Column `column` of each row of the backups' list, top to bottom.
    static QStringList column(QDialog& dialog, int column)
    {
        QStringList texts;
        auto* list = in<QTreeWidget>(dialog, "setsList");
        for (int row = 0; row < list->topLevelItemCount(); ++row)
            texts << list->topLevelItem(row)->text(column);
        return texts;
    }

    // Clicks "Ripristina" in the dialog: true when that closed it accepted.
    static bool pressRestore(QDialog& dialog)
    {
        QTest::mouseClick(in<QPushButton>(dialog, "restoreButton"), Qt::LeftButton);
        return dialog.result() == QDialog::Accepted;
    }

    static std::vector<std::string> restoreBatches(const TdsTestServer& server)
    {
        std::vector<std::string> found;
        for (const std::string& batch : server.batches())
            if (batch.rfind("RESTORE DATABASE", 0) == 0 || batch.rfind("RESTORE LOG", 0) == 0)
                found.push_back(batch);
        return found;
    }

    TdsTestServerOptions options_;
};

} // namespace

TEST_F(RestoreFromTheWindow, TheDialogMarksWhatTheMomentNeedsAndRestoresUnderTheProposedName)
{
    TdsTestServer server(options_);
    backUp(server, "BACKUP DATABASE [Vendite] TO DISK = N'{dir}/full.bak' WITH FORMAT", 3);
    backUp(server, "BACKUP DATABASE [Vendite] TO DISK = N'{dir}/diff.bak' WITH DIFFERENTIAL, FORMAT", 2);
    backUp(server, "BACKUP LOG [Vendite] TO DISK = N'{dir}/log.trn' WITH FORMAT", 1);
    openOnVendite(server);
    server.clearRecords();

    restoreWith([&](RestoreDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Ripristino di Vendite"));
        EXPECT_EQ(column(dialog, 2), QStringList({"Log", "Differenziale", "Completo"}));
        EXPECT_EQ(column(dialog, 0), QStringList({"✓", "✓", "✓"}));
        EXPECT_TRUE(in<QDateTimeEdit>(dialog, "pointEdit")->isEnabled());
        EXPECT_EQ(in<QLineEdit>(dialog, "newNameEdit")->text(), QStringLiteral("Vendite_ripristino"));

        // The full backup alone: the moment it finished needs nothing more.
        auto* list = in<QTreeWidget>(dialog, "setsList");
        list->setCurrentItem(list->topLevelItem(2));
        EXPECT_EQ(column(dialog, 0), QStringList({"", "", "✓"}));
        EXPECT_EQ(in<QLabel>(dialog, "planLabel")->text(), QStringLiteral("Da ripristinare: 1 backup, segnati con ✓."));
        return pressRestore(dialog);
    });

    EXPECT_EQ(restoreBatches(server),
              std::vector<std::string>{"RESTORE DATABASE [Vendite_ripristino] FROM DISK = N'" + disk_.file("full.bak") +
                                       "' WITH FILE = 1, MOVE N'Vendite' TO N'D:\\Data\\Vendite_ripristino.mdf', "
                                       "MOVE N'Vendite_log' TO N'L:\\Log\\Vendite_ripristino_log.ldf', STATS = 5"});
    EXPECT_EQ(modals_.messages.back(),
              QStringLiteral("Ripristino completato|Il database Vendite_ripristino è stato ripristinato."));
    EXPECT_FALSE(
        control<QListWidget>("ldb")->findItems(QStringLiteral("Vendite_ripristino"), Qt::MatchExactly).empty());
}

TEST_F(RestoreFromTheWindow, TheDatabaseItselfIsReplacedOnlyOnceTheUserHasSaidSo)
{
    TdsTestServer server(options_);
    backUp(server, "BACKUP DATABASE [Vendite] TO DISK = N'{dir}/full.bak' WITH FORMAT", 1);
    openOnVendite(server);
    server.clearRecords();
    modals_.answers = {false, true};

    restoreWith([&](RestoreDialog& dialog) {
        EXPECT_FALSE(in<QDateTimeEdit>(dialog, "pointEdit")->isEnabled());
        in<QRadioButton>(dialog, "sameRadio")->setChecked(true);
        EXPECT_FALSE(pressRestore(dialog));
        EXPECT_TRUE(restoreBatches(server).empty());
        return pressRestore(dialog);
    });

    EXPECT_EQ(
        modals_.questions,
        QStringList(2, QStringLiteral(
                           "Sostituire il database Vendite con il backup? I dati che contiene ora andranno persi.")));
    ASSERT_EQ(restoreBatches(server).size(), 1u);
    EXPECT_NE(restoreBatches(server)[0].find("REPLACE"), std::string::npos);
    EXPECT_EQ(
        modals_.messages.back(),
        QStringLiteral("Ripristino completato|Il database Vendite è stato sostituito con il backup ripristinato."));
}

TEST_F(RestoreFromTheWindow, ACancelledRestoreSaysItLeftTheDatabaseRestoringAndHowToBringItBack)
{
    TdsTestServer server(options_);
    backUp(server, "BACKUP DATABASE [Vendite] TO DISK = N'{dir}/full.bak' WITH FORMAT", 1);
    openOnVendite(server);
    server.setBackupDelay(std::chrono::seconds(30));
    modals_.answers = {true};

    modals_.onDialog = [&](QDialog& dialog) {
        in<QRadioButton>(dialog, "fileRadio")->setChecked(true);
        in<QLineEdit>(dialog, "fileEdit")->setText(QString::fromStdString(disk_.file("full.bak")));
        in<QLineEdit>(dialog, "newNameEdit")->setText(QStringLiteral("Copia"));
        return pressRestore(dialog);
    };
    QTest::mouseClick(control<QPushButton>("restoreButton"), Qt::LeftButton);
    // Cancelled once the restore itself runs, not while it is planned.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !restoreBatches(server).empty(); }, 10000));
    auto* notice = control<QLabel>("Label10");
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000));
    EXPECT_EQ(
        notice->toolTip().isEmpty() ? notice->text() : notice->toolTip(),
        QStringLiteral("Ripristino di Copia da %1 in corso…").arg(QString::fromStdString(disk_.file("full.bak"))));
    QTest::mouseClick(control<QPushButton>("Button6"), Qt::LeftButton);
    settle();

    EXPECT_EQ(modals_.questions.back(),
              QStringLiteral("Annullare il ripristino di Copia? Il database potrebbe restare nello stato RESTORING."));
    EXPECT_EQ(modals_.messages.back(),
              QStringLiteral("Ripristino annullato|Il ripristino di Copia è stato annullato. Il database Copia è "
                             "rimasto nello stato RESTORING: ripristinalo di nuovo, oppure riportalo in linea così "
                             "com'è con RESTORE DATABASE [Copia] WITH RECOVERY."));
    // The list is asked for again: a database left restoring is one the
    // server no longer lists.
    const std::vector<std::string> batches = server.batches();
    EXPECT_NE(batches.back().find("sp_databases"), std::string::npos) << batches.back();
}

TEST_F(RestoreFromTheWindow, NothingSelectedSaysSoAndOpensNoDialog)
{
    TdsTestServer server(options_);
    openOn(server);
    QTest::mouseClick(control<QPushButton>("restoreButton"), Qt::LeftButton);

    EXPECT_EQ(modals_.dialogsShown, 0);
    EXPECT_EQ(modals_.messages.back(), QStringLiteral("Errore|Non hai specificato nessun database da ripristinare."));
}

TEST_F(RestoreFromTheWindow, TheTestRestoreAmongTheBackupOptionsSaysHowItWent)
{
    options_.damagedDatabases = {"Acquisti"};
    TdsTestServer server(options_);
    openOnVendite(server);
    EXPECT_EQ(control<QCheckBox>("testRestoreCheckBox")->text(), QStringLiteral("Prova il ripristino"));
    tick("testRestoreCheckBox");
    backUpSelected(disk_.file("v.bak"));
    EXPECT_EQ(modals_.messages.back(),
              QStringLiteral("Backup completato|Il backup di Vendite è stato completato. La prova del ripristino è "
                             "riuscita: DBCC CHECKDB non ha trovato errori nella copia."));

    select(QStringLiteral("Acquisti"));
    backUpSelected(disk_.file("a.bak"));
    ASSERT_FALSE(modals_.reports.empty());
    EXPECT_TRUE(modals_.reports.back().startsWith(
        QStringLiteral("Il backup di «Acquisti» in «%1» è stato ripristinato, ma DBCC CHECKDB ha trovato danni nel "
                       "database ripristinato:\r\n")
            .arg(QString::fromStdString(disk_.file("a.bak")))))
        << modals_.reports.back().toStdString();
}
