#pragma once

#include <QAbstractTableModel>
#include <QPointer>

namespace quorvane {

class DataSource;

// The saved connections' descriptions as one grid column, read from the table
// as the grid shows them: nothing is copied, so a table of any size opens as
// fast as a small one. The vertical header marks the current row and whether
// it is being edited or inserted.
class DescriptionGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DescriptionGridModel(DataSource* source, QObject* parent = nullptr);

    // Marks of the row indicator.
    static QString currentMark() { return QStringLiteral("\u25B6"); }
    static QString editMark() { return QStringLiteral("\u270E"); }
    static QString insertMark() { return QStringLiteral("\u2731"); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void tableChanged();
    int presentedRows() const;

    QPointer<DataSource> source_;
    int rows_ = 0; // as last announced to the views
};

} // namespace quorvane
