#pragma once

#include "ui/ServerSession.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorvane {

// The notice of the session's running work on one page: what runs, with
// which server, how long it has taken (and for a backup how far it has
// gone), and "Annulla". A page places it in its form with a label, a
// progress bar and a button inside, where its design wants them, and binds
// it to the session; it then shows whenever work the user waits for runs
// while its page is the shown one: at once for a backup or a restore, after
// a moment for the rest (a listing the server answers at once does not make
// it flash).
//
// Its parts are hidden while no such work runs; the notice itself only
// holds them in place.
class WorkNotice : public QWidget {
    Q_OBJECT
public:
    explicit WorkNotice(QWidget* parent = nullptr);

    // Takes the label, bar and button placed inside, and follows `session`.
    // Throws std::logic_error when the form left one out.
    void bind(ServerSession& session);

private:
    void workStarted(const ServerWork& work);
    void showWork();
    void hideWork();
    QString workText(const ServerWork& work) const;
    static bool reportsProgress(ServerWorkKind kind);
    void showListing();
    void showVerification();
    // The running work of `kind` has gone on to a later part (`reached`):
    // its text names that part from now on.
    void showStage(ServerWorkKind kind, bool& reached);
    void showRestoreStep(int step, int steps);
    void showElapsedTime();
    // A backup, or its verification, is stopped only once the user has said
    // so.
    void cancelWork();
    bool confirmStop() const;

    ServerSession* session_ = nullptr;
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
    // The work that runs, as the notice names it.
    std::optional<ServerWork> work_;
    // The running listing has logged in: it reads the databases now.
    bool listing_ = false;
    // The running backup is written and read back; then restored under a
    // scratch name (testRestoring_), which is checked (checking_).
    bool verifying_ = false;
    bool testRestoring_ = false;
    bool checking_ = false;
    // The running restore sends the restoreStep_th of its restoreSteps_
    // statements.
    int restoreStep_ = 0;
    int restoreSteps_ = 0;
    QElapsedTimer clock_;
    QTimer offerDelay_;
    QTimer elapsedTicker_;
};

} // namespace quorvane
