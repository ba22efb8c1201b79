#pragma once

#include "connections/SavedConnectionsTable.h"
#include "server/ServerConnection.h"
#include "ui/DataSource.h"
#include "ui/SaveFileDialog.h"

#include <QMainWindow>

#include <string>

namespace quorvane {

namespace Ui { class TForm1; }
class TForm2;

// The main window: the saved-connections table, the server connection and
// the Server and Databases pages.
//
// The pages place their controls absolutely, at their designed positions in
// the page (the group box's controls in its client area, GroupBox1Client);
// only "Avanti" and "Indietro" follow their page's bottom-right corner.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // `tablePath` is list.srv beside the executable (tests pass their own).
    // Creating the window runs FormCreate; its failure goes to the default
    // error report, and the window is created all the same.
    explicit TForm1(std::string tablePath, QWidget* parent = nullptr);
    ~TForm1() override;

    void setAboutBox(TForm2* about) { about_ = about; }

    SavedConnectionsTable dbsrv;
    ServerConnection ZConnection1;
    // The Server page's controls follow dbsrv through it.
    DataSource Datasource2;
    // The Databases page's dialog for the backup file.
    SaveFileDialog Savebck;

signals:
    // Emitted as TabSheet2Show begins, each time the Databases page becomes
    // the shown page.
    void databasesPageShowing();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void dbsrvAfterScroll(SavedConnectionsTable& table);
    void dbsrvAfterInsert(SavedConnectionsTable& table);

    // Frame and menu.
    void MenuItem3Click();
    void MenuItem4Click();

    // Server page.
    void BitBtn1Click();
    void BitBtn8Click();
    void dbsrvAfterPost(SavedConnectionsTable& table);

    // Databases page.
    void TabSheet2Show();
    void Button1Click();
    void Button5Click();
    void BitBtn2Click();
    void refreshDatabaseList();
    void placeBusyNotice();

    void connectFrame();
    void connectServerPage();
    void connectDatabasesPage();

    Ui::TForm1* ui;
    std::string tablePath_;
    TForm2* about_ = nullptr;
};

} // namespace quorvane
