#pragma once

#include "connections/SavedConnectionsTable.h"
#include "server/ServerConnection.h"
#include "ui/DataSource.h"
#include "ui/SaveFileDialog.h"

#include <QMainWindow>

#include <string>

namespace quorvane {

namespace Ui { class MainWindow; }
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
    const ServerConnection& serverConnection() const { return server_; }

signals:
    // Emitted as the Databases page's on-show handler begins, each time the
    // page becomes the shown page.
    void databasesPageShowing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSavedConnections();
    void applyCurrentConnection(SavedConnectionsTable& table);
    void prepareNewConnection(SavedConnectionsTable& table);

    // Frame and menu.
    void showAboutBox();
    void quit();

    // Server page.
    void goToDatabasesPage();
    void testConnection();

    // Databases page.
    void databasesPageShown();
    void refreshDatabaseList();
    void backupSelectedDatabase();
    void goToServerPage();
    void placeBusyNotice();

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
};

} // namespace quorvane
