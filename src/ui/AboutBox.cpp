#include "ui/AboutBox.h"

#include "ui/ProgramIcon.h"
#include "ui_AboutBox.h"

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

AboutBox::AboutBox(QWidget* parent) : QDialog(parent), ui(new Ui::AboutBox)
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
    for (const ClickableLabel* link : {ui->Label2, ui->Label5})
        connect(link, &ClickableLabel::clicked, this, [link] { openPage(link); });
}

AboutBox::~AboutBox() { delete ui; }

} // namespace quorvane
