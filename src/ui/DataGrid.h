#pragma once

#include "ui/DataLink.h"

#include <QPointer>
#include <QTableView>

namespace quorvane {

class DataSource;
class DescriptionGridModel;

// The list of saved connections: one column of descriptions over the data
// source, an indicator column marking the current row and its state, lines
// between rows and columns, the description editable in its cell, and the
// selection visible also without the focus.
//
// Clicks and keys move the table's current row through the data source; the
// grid then shows where the table went. Insert inserts a row, the down arrow
// on the last row appends one, Ctrl+Delete deletes after confirmation, Escape
// cancels the cell being typed or else the pending change of the row.
class DataGrid : public QTableView, public DataLink {
    Q_OBJECT
public:
    explicit DataGrid(QWidget* parent = nullptr);
    ~DataGrid() override;

    void bind(DataSource* source);

    void updateData() override;
    void discardTyping() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    class CellDelegate;
    class Header;

    void followTable();
    void cellTyped();
    bool handleKey(QKeyEvent* event);
    void downFromRow();
    int rowsPerPage() const;

    QPointer<DataSource> source_;
    DescriptionGridModel* model_ = nullptr;
    CellDelegate* delegate_;
    bool following_ = false;
};

} // namespace quorvane
