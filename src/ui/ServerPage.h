#pragma once

#include "connections/SavedConnection.h"
#include "ui/DataSource.h"
#include "ui/ServerSession.h"

#include <QWidget>

namespace quorvane {

namespace Ui {
class ServerPage;
}
class SavedConnectionsTable;

// The Server page: the saved connections, browsed, edited and tested
// through controls bound to the table, and "Avanti" to the Databases page.
//
// The row that becomes current, and the row saved, is applied to the
// session; the test applies the row as the page shows it. While work the
// user waits for runs, the saved connections and "Avanti" are disabled.
// Every handler catches its own failures and hands them to the default
// error report.
class ServerPage : public QWidget {
    Q_OBJECT
public:
    // Binds the page's controls to `connections`, which stays the caller's
    // and outlives the page.
    ServerPage(SavedConnectionsTable& connections, ServerSession& session, QWidget* parent = nullptr);
    ~ServerPage() override;

    // Closing must not lose what was typed into a saved connection: the user
    // saves it, drops it, or keeps the window. False keeps the window open,
    // also when saving fails (the failure is reported).
    bool settlePendingEdit();

signals:
    // The saved connection the session works on has changed: `row`, or none
    // (nullptr) when the table presents no row.
    void serverShown(const quorvane::SavedConnection* row);
    // "Avanti", with saved connections to go on with.
    void nextPageAsked();

private:
    void bindControls();
    // Applies the current row to the session (see ServerSession::apply).
    void applyCurrentConnection();
    void applySavedRowAgain();
    void showServerOf(const SavedConnection& row);
    void prepareNewConnection(SavedConnectionsTable& table);
    void goToNextPage();
    void testConnection();
    void workEnded(const ServerWork& work, const ServerWorkOutcome& outcome);
    void answerConnectionTest(const ServerWorkOutcome& outcome);

    Ui::ServerPage* ui;
    SavedConnectionsTable& connections_;
    ServerSession& session_;
    // The page's controls follow the table through it.
    DataSource connectionsSource_;
};

} // namespace quorvane
