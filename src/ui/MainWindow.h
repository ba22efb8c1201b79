#pragma once

#include "connections/SavedConnectionsTable.h"
#include "ui/SchedulePlaces.h"
#include "ui/ServerSession.h"

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

class QThread;

namespace quorvane {

namespace Ui {
class MainWindow;
}
class AboutBox;

// The main window's frame: the menu, the pages as tabs (the Server page and
// the Databases page, each a class of its own), the status panel and the
// question asked on closing. It owns the saved-connections table the Server
// page moves over and the session the pages talk to the server through.
//
// Once shown, it says which of this user's schedules failed their last run.
//
// The server is talked to through the session, on its worker thread, never
// on the window's: the window stays alive during a login, a listing or a
// backup. While work the user waits for runs, each page disables its own
// controls, and the frame the tabs of the pages not shown.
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

    // The about box "Informazioni" opens: made by the window the first time
    // it is asked for, unless one was given here first.
    void setAboutBox(AboutBox* about) { about_ = about; }
    // Where the schedules are kept and what they run (tests give their own
    // before the window is shown); this user's and this program by default.
    void setSchedulePlaces(SchedulePlaces places) { schedules_ = std::move(places); }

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
    void closeEvent(QCloseEvent* event) override;

private:
    void addPages();
    void addPage(QWidget* page);
    void connectPages();
    void openSavedConnections();
    void showPage(QWidget* page);
    // While work runs, the pages not shown cannot be reached.
    void showServerWorkRunning(bool busy);
    void showAboutBox();
    void quit();
    // A close asked for by the session's end of work is done once the
    // handler that asked has returned: Qt ignores a close asked for from
    // inside the close handler itself.
    void closeWhenIdle();
    // "La pianificazione «...» non è riuscita ...", for each schedule whose
    // last run failed; nothing when none did or none can be read. The
    // platform is asked on a thread of its own (a systemctl per schedule on
    // Linux, schtasks on Windows), so that the window paints and answers
    // meanwhile; what it answered is said on the window's thread.
    void readSchedules();
    void sayFailedSchedules(const std::vector<ScheduleState>& states);

    Ui::MainWindow* ui;
    std::string tablePath_;
    AboutBox* about_ = nullptr;
    SavedConnectionsTable connections_;
    ServerSession session_;
    SchedulePlaces schedules_ = SchedulePlaces::forThisProgram();
    // The pages, children of the tabs; deleted first, while what they use
    // still lives.
    struct Pages;
    std::unique_ptr<Pages> pages_;
    // The read of the schedules' last runs, waited for before the window goes.
    std::unique_ptr<QThread> scheduleRead_;
};

} // namespace quorvane
