#include "unit1.h"

#include "about.h"
#include "ui/ErrorReportingApplication.h"
#include "ui_unit1.h"

namespace quorvane {

TForm1::TForm1(std::string tablePath, QWidget* parent)
    : QMainWindow(parent), ui(new Ui::TForm1), tablePath_(std::move(tablePath))
{
    ui->setupUi(this);
    dbsrv.AfterScroll = [this](SavedConnectionsTable& t) { dbsrvAfterScroll(t); };
    dbsrv.AfterInsert = [this](SavedConnectionsTable& t) { dbsrvAfterInsert(t); };
    connect(ui->MenuItem3, &QAction::triggered, this, &TForm1::MenuItem3Click);
    connect(ui->MenuItem4, &QAction::triggered, this, &TForm1::MenuItem4Click);
    try {
        FormCreate();
    } catch (const std::exception& e) {
        ErrorReportingApplication::instance()->reportFailure(e);
        // The window still opens, on the Server page rather than on a
        // Databases page that would try a server nobody chose.
        ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    }
}

TForm1::~TForm1() { delete ui; }

void TForm1::FormCreate()
{
    dbsrv.close();
    dbsrv.setFileName(tablePath_);
    dbsrv.open();
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
}

void TForm1::dbsrvAfterScroll(SavedConnectionsTable& table) { ZConnection1.applySavedConnection(table); }

void TForm1::dbsrvAfterInsert(SavedConnectionsTable& table) { table.setFieldInt("port", 0); }

void TForm1::MenuItem3Click()
{
    if (about_)
        about_->exec();
}

void TForm1::MenuItem4Click() { QApplication::quit(); }

} // namespace quorvane
