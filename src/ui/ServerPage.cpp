#include "ui/ServerPage.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsTable.h"
#include "ui/BusyControls.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"
#include "ui/PageLayout.h"
#include "ui/ReportFailures.h"
#include "ui/ServerWorkReport.h"
#include "ui/ShownText.h"
#include "ui_ServerPage.h"

namespace quorvane {

namespace {

bool sameLogin(const ServerLogin& a, const ServerLogin& b)
{
    return a.host == b.host && a.port == b.port && a.user == b.user && a.password.view() == b.password.view() &&
           a.unreadablePassword.has_value() == b.unreadablePassword.has_value();
}

// The name a control binds a column of the saved connections by.
std::string column(SavedConnectionsSchema::ColumnId id) { return std::string(SavedConnectionsSchema::name(id)); }

} // namespace

ServerPage::ServerPage(SavedConnectionsTable& connections, ServerSession& session, QWidget* parent)
    : QWidget(parent), ui(new Ui::ServerPage), connections_(connections), session_(session)
{
    ui->setupUi(this);
    layOutPage(this, ui->BitBtn1);
    ui->ServerPageWorkNotice->bind(session_);
    new BusyControls(session_, this, {ui->GroupBox1, ui->BitBtn1});
    bindControls();
    connections_.AfterScroll = [this](SavedConnectionsTable&) { applyCurrentConnection(); };
    connections_.AfterInsert = [this](SavedConnectionsTable& t) { prepareNewConnection(t); };
    connections_.AfterCancel = [this](SavedConnectionsTable&) { applySavedRowAgain(); };
    // Saving the current row applies it, so that the Databases page never
    // works on a server other than the one the page shows as saved.
    connections_.AfterPost = [this](SavedConnectionsTable&) { applyCurrentConnection(); };
    connect(ui->BitBtn1, &QPushButton::clicked, this, &ServerPage::goToNextPage);
    connect(ui->BitBtn8, &QPushButton::clicked, this, &ServerPage::testConnection);
    connect(&session_, &ServerSession::workEnded, this, &ServerPage::workEnded);
}

ServerPage::~ServerPage()
{
    // The table outlives the page: its events no longer reach it.
    connections_.AfterScroll = nullptr;
    connections_.AfterInsert = nullptr;
    connections_.AfterCancel = nullptr;
    connections_.AfterPost = nullptr;
    delete ui;
}

void ServerPage::bindControls()
{
    connectionsSource_.setObjectName(QStringLiteral("Datasource2"));
    connectionsSource_.setTable(&connections_);
    ui->DBGrid2->bind(&connectionsSource_);
    using Schema = SavedConnectionsSchema;
    ui->DBEdit1->bind(&connectionsSource_, column(Schema::Descr));
    ui->DBEdit2->bind(&connectionsSource_, column(Schema::Host));
    ui->DBEdit3->bind(&connectionsSource_, column(Schema::Port));
    ui->DBEdit3->setWholeNumber(true);
    ui->DBEdit4->bind(&connectionsSource_, column(Schema::User));
    ui->DBEdit5->bind(&connectionsSource_, column(Schema::Pass));
    ui->DBEdit6->bind(&connectionsSource_, column(Schema::Database));
    ui->DBComboBox1->bind(&connectionsSource_, column(Schema::Dbtype));
    ui->DBNavigator1->bind(&connectionsSource_);
}

// Applying closes the open connection, which talks to the server (it rolls
// back what is open): the session does that on its worker, and takes the
// row's settings once it is closed. A row change met while other work runs
// is applied when that work has ended.
void ServerPage::applyCurrentConnection()
{
    SavedConnection row = connections_.current();
    showServerOf(row);
    session_.apply(ServerLogin::of(std::move(row)));
}

void ServerPage::showServerOf(const SavedConnection& row)
{
    emit serverShown(connections_.currentIndex() < 0 ? nullptr : &row);
}

// A dropped change may leave the session on values that were never saved (a
// test of a typed host, a new row): the saved row is applied again, so that
// the Databases page never works on a server the Server page does not show.
void ServerPage::applySavedRowAgain()
{
    if (!sameLogin(session_.login(), ServerLogin::of(connections_.current())))
        applyCurrentConnection();
}

void ServerPage::prepareNewConnection(SavedConnectionsTable& table)
{
    table.setFieldInt(column(SavedConnectionsSchema::Port), 0);
    ui->DBEdit1->setFocus();
}

// Moves on with the settings applied last: neither saves what is pending nor
// applies the row as it stands.
void ServerPage::goToNextPage()
{
    reportFailures([this] {
        if (connections_.recordCount() <= 0) {
            modalWindows().notice(tr("Nessuna connessione a database."));
            return;
        }
        emit nextPageAsked();
    });
}

// Tests the row as the page shows it, unsaved typing included; the pending
// change stays pending. Only the database errors of applying and connecting
// are this handler's to answer; anything else goes to the default error
// report.
void ServerPage::testConnection()
{
    reportFailures([this] {
        connectionsSource_.updateRecord();
        SavedConnection row = connections_.current();
        showServerOf(row);
        // Refused only while other work runs, when the page is disabled.
        if (!session_.logIn(ServerLogin::of(std::move(row))))
            applyCurrentConnection();
    });
}

// What the page's own handler cannot answer goes to the default error
// report; the page then goes on as after any work.
void ServerPage::workEnded(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    reportFailures([&] {
        if (work.kind == ServerWorkKind::LogIn)
            answerConnectionTest(outcome);
        else if (work.kind == ServerWorkKind::Closing)
            reportUnanswered(outcome);
    });
}

// A failure of closing the connection in use counts as the test's own.
void ServerPage::answerConnectionTest(const ServerWorkOutcome& outcome)
{
    if (outcome.as<LoggedIn>()) {
        modalWindows().message(ModalWindows::MessageKind::Information, tr("Test"), tr("Connessione riuscita "));
        return;
    }
    if (outcome.cancelled())
        return; // Given up by the user, or with the window's closing: nothing to tell.
    if (const WorkFailed* failed = outcome.as<WorkFailed>()) {
        modalWindows().message(ModalWindows::MessageKind::Error, tr("Error"),
                               tr("A database error has occurred. Technical error message: ") +
                                   serverFailureText(failed->error.failure()));
        return;
    }
    reportUnanswered(outcome);
}

bool ServerPage::settlePendingEdit()
{
    if (!connectionsSource_.editing())
        return true;
    const QString description = shownText(connections_.descriptionAt(connections_.currentIndex()));
    bool settled = false;
    reportFailures([&] {
        switch (modalWindows().askSaveChanges(description)) {
        case ModalWindows::SaveAnswer::Save:
            connectionsSource_.post();
            break;
        case ModalWindows::SaveAnswer::Discard:
            connectionsSource_.cancel();
            break;
        case ModalWindows::SaveAnswer::KeepOpen:
            return;
        }
        settled = true;
    });
    return settled;
}

} // namespace quorvane
