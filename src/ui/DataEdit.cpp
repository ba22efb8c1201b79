#include "ui/DataEdit.h"

#include "connections/SavedConnectionsSchema.h"
#include "connections/SavedConnectionsTable.h"
#include "ui/ColumnValidator.h"
#include "ui/DataSource.h"
#include "ui/ExactUtf8.h"
#include "ui/ReportFailures.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace quorvane {

DataEdit::DataEdit(QWidget* parent) : QLineEdit(parent), validator_(new ColumnValidator(this))
{
    setValidator(validator_);
    setReadOnly(true);
    connect(this, &QLineEdit::textEdited, this, &DataEdit::typed);
}

DataEdit::~DataEdit()
{
    if (source_)
        source_->removeLink(this);
}

void DataEdit::bind(DataSource* source, std::string column)
{
    if (source_) {
        source_->removeLink(this);
        disconnect(source_, nullptr, this, nullptr);
    }
    source_ = source;
    column_ = std::move(column);
    validator_->setDescription(column_ == SavedConnectionsSchema::name(SavedConnectionsSchema::Descr));
    source_->addLink(this);
    connect(source_, &DataSource::dataChanged, this, &DataEdit::showRow);
    showRow();
}

void DataEdit::setWholeNumber(bool wholeNumber) { validator_->setWholeNumber(wholeNumber); }

void DataEdit::setControlCharactersAllowed(bool allowed) { validator_->setControlCharactersAllowed(allowed); }

QString DataEdit::rowValue()
{
    // The controls are bound before the table opens: a closed table is not
    // asked (and does not throw) for each of them.
    if (!source_->active())
        return {};
    try {
        return QString::fromStdString(source_->table()->fieldText(column_));
    } catch (const std::exception&) {
        // A closed table or a missing column: the opening reported it.
        return {};
    }
}

void DataEdit::followColumnWidth()
{
    try {
        validator_->setByteWidth(source_->table()->fieldWidth(column_));
    } catch (const std::exception&) {
        validator_->setByteWidth(0);
    }
}

void DataEdit::showRow()
{
    if (!source_ || typing_)
        return;
    const bool usable = source_->canModify();
    setReadOnly(!usable);
    if (usable)
        followColumnWidth();
    setText(rowValue());
    setCursorPosition(0);
}

void DataEdit::typed()
{
    if (typing_ || !source_)
        return;
    // Set first: starting the edit makes every bound control show the row
    // again, this one included, and that must not wipe what was typed.
    typing_ = true;
    const QString text = this->text();
    reportFailures([this] {
        try {
            source_->edit();
        } catch (...) {
            // The row stays as it was ("Record locked."): so does the edit.
            typing_ = false;
            showRow();
            throw;
        }
    });
    if (typing_ && this->text() != text)
        setText(text);
}

void DataEdit::updateData()
{
    if (!typing_ || !source_)
        return;
    source_->table()->setFieldText(column_, exactUtf8(text()));
    typing_ = false;
    showRow();
}

void DataEdit::discardTyping()
{
    if (!typing_)
        return;
    typing_ = false;
    showRow();
}

void DataEdit::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu or another window (the error report itself) taking the focus is
    // not leaving the edit.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    reportFailures([this] { updateData(); });
}

void DataEdit::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && typing_) {
        discardTyping();
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

} // namespace quorvane
