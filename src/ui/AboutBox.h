#pragma once

#include <QDialog>

namespace quorvane {

namespace Ui {
class AboutBox;
}

// The about box: the program's icon, name and version, who makes it and two
// web pages for its users. Created once, when first opened; closing it only
// hides it.
class AboutBox : public QDialog {
    Q_OBJECT
public:
    explicit AboutBox(QWidget* parent = nullptr);
    ~AboutBox() override;

private:
    Ui::AboutBox* ui;
};

} // namespace quorvane
