#pragma once

#include <QComboBox>
#include <QPointer>

#include <string>

namespace quorvane {

class DataSource;

// A drop-down list bound to a column of the current row: it shows the row's
// value when it is one of its items. It writes nothing: the only one on the
// window is hidden and keeps its column bound.
class DataComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit DataComboBox(QWidget* parent = nullptr);

    void bind(DataSource* source, std::string column);

private:
    void showRow();

    QPointer<DataSource> source_;
    std::string column_;
};

} // namespace quorvane
