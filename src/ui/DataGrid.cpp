#include "ui/DataGrid.h"

#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsTable.h"
#include "ui/ColumnValidator.h"
#include "ui/DataSource.h"
#include "ui/DescriptionGridModel.h"
#include "ui/ReportFailures.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStyledItemDelegate>

#include <algorithm>

namespace quorvane {

namespace {

// Room for one mark of the row indicator.
constexpr int kIndicatorWidth = 18;

} // namespace

// The cell editor: limited to the description column's width in bytes and
// to what a description may hold, and remembered so that a navigator button
// (which takes no focus) can have the text typed into it written first.
class DataGrid::CellDelegate : public QStyledItemDelegate {
public:
    explicit CellDelegate(DataGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QLineEdit(parent);
        auto* validator = new ColumnValidator(editor);
        validator->setDescription(true);
        try {
            validator->setByteWidth(
                grid_->source_->table()->fieldWidth(SavedConnectionsSchema::name(SavedConnectionsSchema::Descr)));
        } catch (const std::exception&) {
            validator->setByteWidth(0);
        }
        editor->setValidator(validator);
        editor->setFrame(false);
        // The first change typed starts editing the row, as in the edits.
        connect(editor, &QLineEdit::textEdited, grid_, [grid = grid_] { grid->cellTyped(); });
        editor_ = editor;
        return editor;
    }

    // The view hands the editor the row's value whenever the table changes;
    // what the user typed stays until it is written or dropped.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        auto* line = qobject_cast<QLineEdit*>(editor);
        if (line && line->isModified())
            return;
        QStyledItemDelegate::setEditorData(editor, index);
    }

    QWidget* openEditor() const { return editor_; }

private:
    DataGrid* grid_;
    mutable QPointer<QWidget> editor_;
};

// The grid's headers measure their sections in the font they are painted in.
// Qt's own measure in bold, to leave room for a highlighted section; these
// highlight none, and a bold font loaded only to measure would delay the
// window's first showing.
class DataGrid::Header : public QHeaderView {
public:
    Header(Qt::Orientation orientation, QWidget* parent) : QHeaderView(orientation, parent)
    {
        // As the view's own headers: a click on a section selects its row.
        setSectionsClickable(true);
    }

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override
    {
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.section = logicalIndex;
        option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    }
};

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), delegate_(new CellDelegate(this))
{
    setHorizontalHeader(new Header(Qt::Horizontal, this));
    setVerticalHeader(new Header(Qt::Vertical, this));
    setItemDelegate(delegate_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setShowGrid(true);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(false);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The indicator column: narrow, one mark, rows of one height (a fixed
    // height keeps a long table from measuring every row).
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(kIndicatorWidth);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setHighlightSections(false);
    // The current row stays marked when the focus goes to the edits.
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

DataGrid::~DataGrid()
{
    if (source_)
        source_->removeLink(this);
}

void DataGrid::bind(DataSource* source)
{
    source_ = source;
    model_ = new DescriptionGridModel(source, this);
    setModel(model_);
    source_->addLink(this);
    // After the model: the model has heard of a change before the grid asks it.
    connect(source_, &DataSource::dataChanged, this, &DataGrid::followTable);
    // The column fills the grid as placed, room left for a scroll bar, and
    // the user may widen or narrow it.
    const int scrollBar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    horizontalHeader()->resizeSection(0, std::max(60, width() - kIndicatorWidth - 2 * frameWidth() - scrollBar));
    followTable();
}

void DataGrid::followTable()
{
    if (!source_ || following_)
        return;
    following_ = true;
    const int row = source_->active() ? source_->table()->currentIndex() : -1;
    if (row < 0 || row >= model_->rowCount()) {
        selectionModel()->clearSelection();
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    } else if (currentIndex().row() != row || !selectionModel()->isRowSelected(row, {})) {
        QModelIndex at = model_->index(row, 0);
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(at);
    }
    following_ = false;
}

void DataGrid::cellTyped()
{
    if (!source_ || source_->editing())
        return;
    bool started = false;
    reportFailures([&] {
        source_->edit();
        started = true;
    });
    // The row stays as it was ("Record locked."): so does the cell.
    if (!started)
        discardTyping();
}

void DataGrid::updateData()
{
    if (QWidget* editor = delegate_->openEditor())
        commitData(editor);
}

void DataGrid::discardTyping()
{
    if (QWidget* editor = delegate_->openEditor())
        QTableView::closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void DataGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // The view moves its current cell on Tab and Enter hints; the table's
    // current row is the one to show.
    followTable();
}

void DataGrid::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    // The view first, so that it sees a click on a row not yet selected (a
    // click on the selected row opens its cell for typing, this one not).
    QTableView::mousePressEvent(event);
    if (source_ && at.isValid() && at.row() != source_->table()->currentIndex())
        reportFailures([&] { source_->moveTo(at.row()); });
    // Where the table is now, also when it could not leave its row.
    followTable();
}

int DataGrid::rowsPerPage() const
{
    return std::max(1, viewport()->height() / std::max(1, verticalHeader()->defaultSectionSize()) - 1);
}

// The down arrow on the last row appends a row, unless the last row is a new
// one nobody typed into.
void DataGrid::downFromRow()
{
    SavedConnectionsTable& table = *source_->table();
    const bool onLast = table.currentIndex() >= table.presentedCount() - 1;
    if (!onLast)
        return source_->next();
    if (table.state() == SavedConnectionsTable::State::Insert && !table.modified())
        return;
    if (source_->canModify())
        source_->append();
}

bool DataGrid::handleKey(QKeyEvent* event)
{
    if (!source_ || !source_->active())
        return false;
    SavedConnectionsTable& table = *source_->table();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Up:
        source_->prior();
        return true;
    case Qt::Key_Down:
        downFromRow();
        return true;
    case Qt::Key_PageUp:
        source_->moveTo(std::max(0, table.currentIndex() - rowsPerPage()));
        return true;
    case Qt::Key_PageDown:
        source_->moveTo(std::min(table.presentedCount() - 1, table.currentIndex() + rowsPerPage()));
        return true;
    case Qt::Key_Home:
        if (!ctrl)
            return false;
        source_->first();
        return true;
    case Qt::Key_End:
        if (!ctrl)
            return false;
        source_->last();
        return true;
    case Qt::Key_Insert:
        if (event->modifiers() != Qt::NoModifier || !source_->canModify())
            return false;
        source_->insert();
        return true;
    case Qt::Key_Delete:
        if (!ctrl || table.presentedCount() == 0 || !source_->canModify())
            return false;
        source_->removeAfterConfirmation();
        return true;
    case Qt::Key_Escape:
        source_->cancel();
        return true;
    default:
        return false;
    }
}

void DataGrid::keyPressEvent(QKeyEvent* event)
{
    // A key that failed was ours all the same: the view must not move on.
    bool handled = true;
    reportFailures([&] { handled = handleKey(event); });
    if (handled) {
        event->accept();
        followTable();
        return;
    }
    QTableView::keyPressEvent(event);
}

} // namespace quorvane
