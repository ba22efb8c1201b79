#pragma once

#include <QValidator>

namespace quorvane {

// What a column of the table can hold, checked while the user types: the
// text as stored (UTF-8) must fit the column's width in bytes, so that a text
// of accented letters is stopped at the keyboard instead of being refused
// when the row is saved; a whole-number column takes digits and one leading
// sign only; and, unless allowed (a password, which is never shown), no
// control character (see isControlCharacter) gets in, however it comes:
// typed, pasted or put in by an input method; nor, in a description, a
// character that shows as nothing (see characterRefusedInDescription).
class ColumnValidator : public QValidator {
    Q_OBJECT
public:
    explicit ColumnValidator(QObject* parent = nullptr);

    void setByteWidth(int bytes) { byteWidth_ = bytes; }
    int byteWidth() const { return byteWidth_; }
    void setWholeNumber(bool wholeNumber) { wholeNumber_ = wholeNumber; }
    void setControlCharactersAllowed(bool allowed) { controlCharactersAllowed_ = allowed; }
    void setDescription(bool description) { description_ = description; }

    State validate(QString& input, int& pos) const override;

private:
    int byteWidth_ = -1; // no limit
    bool wholeNumber_ = false;
    bool controlCharactersAllowed_ = false;
    bool description_ = false;
};

} // namespace quorvane
