#pragma once

#include "connections/SavedConnectionsTable.h"
#include "server/ServerConnection.h"

#include <QMainWindow>

#include <string>

namespace quorvane {

namespace Ui { class TForm1; }
class TForm2;

// The main window: the saved-connections table, the server connection and
// the Server and Databases pages.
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

private:
    void FormCreate();
    void dbsrvAfterScroll(SavedConnectionsTable& table);
    void dbsrvAfterInsert(SavedConnectionsTable& table);
    void MenuItem3Click();
    void MenuItem4Click();

    Ui::TForm1* ui;
    std::string tablePath_;
    TForm2* about_ = nullptr;
};

} // namespace quorvane
