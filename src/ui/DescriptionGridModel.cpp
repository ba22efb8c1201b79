#include "ui/DescriptionGridModel.h"

#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsTable.h"
#include "ui/DataSource.h"
#include "ui/ExactUtf8.h"
#include "ui/ReportFailures.h"
#include "ui/ShownText.h"

namespace quorvane {

DescriptionGridModel::DescriptionGridModel(DataSource* source, QObject* parent)
    : QAbstractTableModel(parent), source_(source)
{
    rows_ = presentedRows();
    connect(source_, &DataSource::dataChanged, this, &DescriptionGridModel::tableChanged);
}

int DescriptionGridModel::presentedRows() const
{
    return source_ && source_->active() ? source_->table()->presentedCount() : 0;
}

// The table tells only that something changed. A new or vanished row changes
// the row count, and the views start again from the model; otherwise they
// repaint what they show, which reads only the rows on screen.
void DescriptionGridModel::tableChanged()
{
    const int rows = presentedRows();
    if (rows != rows_) {
        beginResetModel();
        rows_ = rows;
        endResetModel();
        return;
    }
    if (rows_ == 0)
        return;
    emit dataChanged(index(0, 0), index(rows_ - 1, 0), {Qt::DisplayRole, Qt::EditRole});
    emit headerDataChanged(Qt::Vertical, 0, rows_ - 1);
}

int DescriptionGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DescriptionGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 1; }

QVariant DescriptionGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_ || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    const std::string description = source_->table()->descriptionAt(index.row());
    // The editor takes the description itself.
    return role == Qt::EditRole ? QString::fromStdString(description) : shownText(description);
}

QVariant DescriptionGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return section == 0 ? QVariant(tr("Connessione")) : QVariant();
    if (!source_ || !source_->active() || section != source_->table()->currentIndex())
        return QString();
    switch (source_->table()->state()) {
    case SavedConnectionsTable::State::Edit:
        return editMark();
    case SavedConnectionsTable::State::Insert:
        return insertMark();
    default:
        return currentMark();
    }
}

Qt::ItemFlags DescriptionGridModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && source_ && source_->canModify())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DescriptionGridModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !source_)
        return false;
    bool written = false;
    reportFailures([&] {
        SavedConnectionsTable& table = *source_->table();
        const std::string text = exactUtf8(value.toString());
        if (table.currentIndex() != index.row())
            source_->moveTo(index.row());
        if (!source_->editing() && table.descriptionAt(index.row()) == text)
            return;
        source_->edit();
        table.setFieldText(SavedConnectionsSchema::name(SavedConnectionsSchema::Descr), text);
        written = true;
    });
    return written;
}

} // namespace quorvane
