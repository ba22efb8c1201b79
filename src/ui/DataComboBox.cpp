#include "ui/DataComboBox.h"

#include "connections/SavedConnectionsTable.h"
#include "ui/DataSource.h"

namespace quorvane {

DataComboBox::DataComboBox(QWidget* parent) : QComboBox(parent) {}

void DataComboBox::bind(DataSource* source, std::string column)
{
    source_ = source;
    column_ = std::move(column);
    connect(source_, &DataSource::dataChanged, this, &DataComboBox::showRow);
    showRow();
}

void DataComboBox::showRow()
{
    QString value;
    try {
        if (source_->active())
            value = QString::fromStdString(source_->table()->fieldText(column_));
    } catch (const std::exception&) {
        // A missing column: the opening reported it.
    }
    setCurrentIndex(findText(value));
}

} // namespace quorvane
