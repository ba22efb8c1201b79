#include "about.h"
#include "ui_about.h"

namespace quorvane {

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui(new Ui::TForm2) { ui->setupUi(this); }
TForm2::~TForm2() { delete ui; }

} // namespace quorvane
