#pragma once

#include "jobs/RestoreChain.h"
#include "jobs/RestoreJob.h"
#include "ui/ServerSession.h"

#include <QDateTime>
#include <QDialog>

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

namespace Ui {
class RestoreDialog;
}

// The choices of a restore of one database, asked before anything is
// restored: the source, the database's backups as the server recorded them
// (when they finished, their kind, their file; the ones the chosen moment
// needs marked "✓"), up to a moment when log backups allow one, or a file
// typed as the server's machine names it; and the target, a new database
// (proposed as <database>_ripristino) or the database itself, replaced only
// once the user has said so to a question that names it. Its answer is the
// restore job (job()) once accepted; it restores nothing itself.
//
// It reads the backups through the session as it is made (shown or not),
// so a test can play the user on it while it is open.
class RestoreDialog : public QDialog {
    Q_OBJECT
public:
    RestoreDialog(ServerSession& session, std::string database, QWidget* parent = nullptr);
    ~RestoreDialog() override;

    // The restore asked for; meaningful once accepted.
    RestoreJob job() const;
    // The backups read, oldest first (empty until read).
    const std::vector<BackupSetRecord>& sets() const { return sets_; }

private:
    void workEnded(const ServerWork& work, const ServerWorkOutcome& outcome);
    void showSets();
    void rowChosen();
    void replan();
    void markPlan();
    void updateButton();
    void confirmAndAccept();
    std::optional<std::string> chosenMoment() const;
    bool fromHistory() const;

    Ui::RestoreDialog* ui;
    ServerSession& session_;
    const std::string database_;
    std::vector<BackupSetRecord> sets_;
    std::optional<RestorePlan> plan_;
};

} // namespace quorvane
