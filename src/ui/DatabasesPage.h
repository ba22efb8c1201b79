#pragma once

#include "connections/SavedConnection.h"
#include "server/BackupHistory.h"
#include "server/BackupKind.h"
#include "server/BackupOptions.h"
#include "ui/SaveFileDialog.h"
#include "ui/ServerSession.h"

#include <QWidget>

#include <optional>

class QShowEvent;

namespace quorvane {

namespace Ui {
class DatabasesPage;
}
struct SchedulePlaces;

// The Databases page: the databases of the server of the saved connection
// applied last, and the backup of the selected one, of the kind chosen,
// into a file the user names, with what the server tells of that
// database's backups: the latest of each kind, its recovery model, and
// whether its log is due for a backup; and its restore ("Ripristina…",
// see RestoreDialog).
//
// Its work runs on the session; while work the user waits for runs, the
// list, its buttons, the kind and the backup options are disabled. Every
// handler catches its own failures and hands them to the default error
// report.
class DatabasesPage : public QWidget {
    Q_OBJECT
public:
    explicit DatabasesPage(ServerSession& session, QWidget* parent = nullptr);
    ~DatabasesPage() override;

    // The line naming the server the page works on: `row`'s, at the address
    // its login reaches (ServerLogin::address), or none when there is no
    // saved connection (nullptr). "Pianifica…" schedules backups through
    // that saved connection.
    void showServerOf(const SavedConnection* row);
    // Where "Pianifica…" keeps schedules; it must outlive the page.
    void setSchedulePlaces(const SchedulePlaces* places) { schedulePlaces_ = places; }

signals:
    // Emitted as the page's on-show handler begins, each time the page
    // becomes the shown page; a failure of a slot is the handler's own.
    void showing();
    // "Indietro".
    void previousPageAsked();

protected:
    // The on-show handler runs when the page becomes the shown page: when it
    // is made current while the window is visible, or when the window is
    // first shown with it current. A spontaneous show (the window coming
    // back from being minimised) shows no page anew.
    void showEvent(QShowEvent* event) override;

private:
    // Makes the page's controls and binds them, once.
    void build();
    void shown();
    // `reportOverPaintedPage`: the page has just been shown; a failure is
    // reported only once it is painted.
    void refreshDatabaseList(bool reportOverPaintedPage = false);
    void workEnded(const ServerWork& work, const ServerWorkOutcome& outcome);
    void showDatabaseList(const ServerWork& work, const ServerWorkOutcome& outcome);
    void answerCancelledListing(const ServerWorkOutcome& outcome);
    void backupSelectedDatabase();
    BackupKind chosenKind() const;
    // The save dialog, its name box starting with the file chosen last for
    // the same database, or for another one with a name made from
    // `database` in the folder of the file chosen last.
    bool chooseBackupFile(const std::string& database);
    BackupOptions chosenBackupOptions() const;
    // What the kind chosen allows: COPY_ONLY is no option of a differential
    // backup; a log backup is a .trn file.
    void followKindChoice();
    void answerBackup(const ServerWork& work, const ServerWorkOutcome& outcome);
    void restoreSelectedDatabase();
    void answerRestore(const ServerWork& work, const ServerWorkOutcome& outcome);
    void answerStoppedVerification(const ServerWork& work, const ServerWorkOutcome& outcome);
    void readLastBackupOfSelection();
    void showLastBackup(const ServerWork& work, const ServerWorkOutcome& outcome);
    // Shows what the server told of the selected database's backups;
    // nothing for an empty history.
    void showHistory(const BackupHistory& history);
    void setLastBackupLine(const QString& line, const QString& file);
    void setHistoryLine(const BackupHistory& history);
    void setRecoveryModel(const std::string& recoveryModel);
    // The name of the selected database, as the server gave it, if any.
    std::optional<std::string> selectedDatabase() const;
    std::optional<std::string> databaseForWork(const QString& noneSelected) const;
    void openSchedules();

    Ui::DatabasesPage* ui;
    bool built_ = false;
    ServerSession& session_;
    // The dialog for the backup file.
    SaveFileDialog backupFileDialog_;
    // The running listing was started by the page's being shown: its failure
    // is reported only once the page is painted.
    bool listingForShownPage_ = false;
    // Work the user waits for runs: the page's controls are disabled.
    bool waitingForWork_ = false;
    // The server the list came from (ServerWork::server): another one that
    // cannot be opened leaves nothing of it on the page.
    std::string listServer_;
    // The database the dialog's last file was chosen for.
    std::string lastBackedUp_;
    // The saved connection shown, which "Pianifica…" schedules, and the
    // line naming its server.
    std::optional<std::string> description_;
    QString serverLine_;
    const SchedulePlaces* schedulePlaces_ = nullptr;
};

} // namespace quorvane
