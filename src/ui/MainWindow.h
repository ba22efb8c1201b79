#pragma once

#include "connections/SavedConnectionsTable.h"
#include "server/ServerConnection.h"
#include "ui/DataSource.h"
#include "ui/SaveFileDialog.h"
#include "ui/ServerWorker.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <functional>
#include <string>

namespace quorvane {

namespace Ui {
class MainWindow;
}
class AboutBox;

// The main window: the saved-connections table, the server connection and
// the Server and Databases pages.
//
// The pages place their controls absolutely, at their designed positions in
// the page (the group box's controls in its client area, GroupBox1Client);
// only "Avanti" and "Indietro" follow their page's bottom-right corner.
//
// Every slot and event handler catches its own failures and hands them to
// the default error report: nothing is thrown through Qt's event delivery.
//
// The server is talked to on a worker thread (ServerWorker), never on the
// window's: the window stays alive during a login, a listing or a backup.
// While that work runs, whatever would start other server work or change
// the current saved connection is disabled.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `tablePath` is list.srv beside the executable (tests pass their own).
    // Creating the window opens the table; its failure goes to the default
    // error report, and the window is created all the same.
    explicit MainWindow(std::string tablePath, QWidget* parent = nullptr);
    ~MainWindow() override;

    void setAboutBox(AboutBox* about) { about_ = about; }

    // The saved connections the Server page moves over, and the connection
    // to the server of the current one.
    SavedConnectionsTable& savedConnections() { return connections_; }
    // Only while no server work runs (see serverWorkRunning).
    const ServerConnection& serverConnection() const { return server_; }
    bool serverWorkRunning() const { return worker_.busy(); }

signals:
    // Emitted as the Databases page's on-show handler begins, each time the
    // page becomes the shown page.
    void databasesPageShowing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void openSavedConnections();
    // Applies the current row to the connection; an open connection is
    // closed first, on the worker.
    void applyCurrentConnection();
    void applyCurrentConnectionThen(const std::function<void(std::exception_ptr closingFailure)>& next);
    void prepareNewConnection(SavedConnectionsTable& table);

    bool settlePendingEdit();

    // Frame and menu.
    void showAboutBox();
    void quit();

    // Server page.
    void goToDatabasesPage();
    void testConnection();
    void answerConnectionTest(std::exception_ptr failure);

    // Databases page.
    void databasesPageShown();
    // `reportOverPaintedPage`: the page has just been shown; a failure is
    // reported only once it is painted.
    void refreshDatabaseList(bool reportOverPaintedPage = false);
    void backupSelectedDatabase();
    void cancelServerWork();
    void goToServerPage();
    void placeBusyNotice();

    // Server work on the worker; `done` runs here with its outcome.
    void runServerWork(ServerWorker::Work work, ServerWorker::Done done);
    void showServerWorkRunning(bool running);
    void showBackupRunning(bool running);
    void showElapsedTime();
    void workEnded();

    void connectFrame();
    void connectServerPage();
    void connectDatabasesPage();

    Ui::MainWindow* ui;
    std::string tablePath_;
    AboutBox* about_ = nullptr;

    SavedConnectionsTable connections_;
    ServerConnection server_;
    // The Server page's controls follow the table through it.
    DataSource connectionsSource_;
    // The Databases page's dialog for the backup file.
    SaveFileDialog backupFileDialog_;

    ServerWorker worker_;
    bool backupRunning_ = false;
    // A row change met while work ran: applied once it has ended.
    bool applyWhenIdle_ = false;
    // The window was closed during work that is being cancelled: it closes
    // once the work has ended.
    bool closeWhenIdle_ = false;
    QPointer<QWidget> focusBeforeWork_;
    QElapsedTimer backupClock_;
    QTimer elapsedTicker_;
};

} // namespace quorvane
