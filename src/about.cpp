#include "about.h"

#include "ui/ProgramIcon.h"
#include "ui_about.h"

#include <QDesktopServices>
#include <QUrl>

namespace quorvane {

namespace {

// Where the box first opens; afterwards it opens where the user left it.
constexpr QPoint kDesignedPlace(511, 229);

// The labels show the addresses without their scheme, to fit the box.
void openPage(const QLabel* link)
{
    // Whether a browser could be started is not reported: the box stays open.
    QDesktopServices::openUrl(QUrl(QStringLiteral("https://") + link->text() + QLatin1Char('/')));
}

} // namespace

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui(new Ui::TForm2)
{
    ui->setupUi(this);
    // A fixed dialog: a title and a close button, no minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(size());
    move(kDesignedPlace);
    ui->Image1->setPixmap(QPixmap::fromImage(programIconImage()));
    for (QLabel* label : findChildren<QLabel*>())
        if (label != ui->Image1)
            label->adjustSize();
    connect(ui->Label2, &ClickableLabel::clicked, this, &TForm2::Label2Click);
    connect(ui->Label5, &ClickableLabel::clicked, this, &TForm2::Label5Click);
}

TForm2::~TForm2() { delete ui; }

void TForm2::Label2Click() { openPage(ui->Label2); }

void TForm2::Label5Click() { openPage(ui->Label5); }

} // namespace quorvane
