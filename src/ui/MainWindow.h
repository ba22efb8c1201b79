#pragma once

#include "connections/SavedConnectionsTable.h"
#include "ui/DataSource.h"
#include "ui/SaveFileDialog.h"
#include "ui/ServerSession.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <string>

namespace quorvane {

namespace Ui {
class MainWindow;
}
class AboutBox;

// The main window: the saved-connections table and the Server and Databases
// pages.
//
// The pages place their controls absolutely, at their designed positions in
// the page (the group box's controls in its client area, GroupBox1Client);
// only "Avanti" and "Indietro" follow their page's bottom-right corner.
//
// Every slot and event handler catches its own failures and hands them to
// the default error report: nothing is thrown through Qt's event delivery.
//
// The server is talked to through the window's ServerSession, on its worker
// thread, never on the window's: the window stays alive during a login, a
// listing or a backup. The window asks for work and shows its outcome; while
// it runs, whatever would start other server work or change the current
// saved connection is disabled.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `tablePath` is list.srv beside the executable (tests pass their own).
    // Creating the window opens the table; its failure goes to the default
    // error report, and the window is created all the same.
    explicit MainWindow(std::string tablePath, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setAboutBox(AboutBox* about) { about_ = about; }

    // The saved connections the Server page moves over, and the session with
    // the server of the one applied last.
    SavedConnectionsTable& savedConnections() { return connections_; }
    const ServerSession& serverSession() const { return session_; }
    bool serverWorkRunning() const { return session_.busy(); }

signals:
    // Emitted as the Databases page's on-show handler begins, each time the
    // page becomes the shown page.
    void databasesPageShowing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openSavedConnections();
    // Applies the current row to the session (see ServerSession::apply).
    void applyCurrentConnection();
    void prepareNewConnection(SavedConnectionsTable& table);

    // Frame and menu.
    void showAboutBox();
    void quit();

    // Server page.
    void goToDatabasesPage();
    void testConnection();
    void answerConnectionTest(const ServerWorkOutcome& outcome);

    // Databases page.
    void databasesPageShown();
    // `reportOverPaintedPage`: the page has just been shown; a failure is
    // reported only once it is painted.
    void refreshDatabaseList(bool reportOverPaintedPage = false);
    void showDatabaseList(const ServerWorkOutcome& outcome);
    void backupSelectedDatabase();
    void answerBackup(const ServerWork& work, const ServerWorkOutcome& outcome);
    void goToServerPage();
    void placeBusyNotice();

    // The session's work as the window shows it.
    void serverWorkStarted(const ServerWork& work);
    void serverWorkEnded(const ServerWork& work, const ServerWorkOutcome& outcome);
    void showServerWorkRunning(const ServerWork* work);
    void showBackupRunning(bool running);
    void showElapsedTime();

    void connectFrame();
    void connectServerPage();
    void connectDatabasesPage();

    Ui::MainWindow* ui;
    std::string tablePath_;
    AboutBox* about_ = nullptr;

    SavedConnectionsTable connections_;
    // The Server page's controls follow the table through it.
    DataSource connectionsSource_;
    // The Databases page's dialog for the backup file.
    SaveFileDialog backupFileDialog_;

    ServerSession session_;
    // The running listing was started by the page's being shown: its failure
    // is reported only once the page is painted.
    bool listingForShownPage_ = false;
    QPointer<QWidget> focusBeforeWork_;
    QElapsedTimer backupClock_;
    QTimer elapsedTicker_;
};

} // namespace quorvane
