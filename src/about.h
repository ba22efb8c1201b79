#pragma once

#include <QDialog>

namespace quorvane {

namespace Ui { class TForm2; }

// The about box: the program's icon, name and version, who makes it and two
// web pages for its users. Created once, hidden; closing it only hides it.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

private:
    void Label2Click();
    void Label5Click();

    Ui::TForm2* ui;
};

} // namespace quorvane
