#pragma once

#include "ui/DataLink.h"
#include "ui/DataSource.h"

#include <QLineEdit>
#include <QPointer>

#include <string>

namespace quorvane {

class ColumnValidator;

// A one-line edit bound to a column of the data source's current row. It
// shows the row's value; the first change typed starts editing the row (or
// appends one to an empty table); leaving the edit writes its text into the
// row, still unsaved; Escape puts the row's value back. It accepts no more
// than the column holds, in bytes as stored.
class DataEdit : public QLineEdit, public DataLink {
    Q_OBJECT
public:
    explicit DataEdit(QWidget* parent = nullptr);
    ~DataEdit() override;

    void bind(DataSource* source, std::string column);
    const std::string& column() const { return column_; }
    // Accept only the characters of a whole number (a sign, then digits).
    void setWholeNumber(bool wholeNumber);
    // Let control characters in (see ColumnValidator): a password's edit.
    void setControlCharactersAllowed(bool allowed);

    void updateData() override;
    void discardTyping() override;

protected:
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

    DataSource* source() const { return source_; }
    // The text to show for the current row; an edit may show a value it
    // cannot read in its own way (see MaskedDataEdit).
    virtual QString rowValue();

private:
    void showRow();
    void typed();
    void followColumnWidth();

    QPointer<DataSource> source_;
    std::string column_;
    ColumnValidator* validator_;
    // Text typed that the row does not hold yet.
    bool typing_ = false;
};

} // namespace quorvane
