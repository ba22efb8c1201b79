#pragma once

#include <QDialog>

namespace quorvane {

namespace Ui { class TForm2; }

class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

private:
    Ui::TForm2* ui;
};

} // namespace quorvane
