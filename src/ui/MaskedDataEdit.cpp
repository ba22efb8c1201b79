#include "ui/MaskedDataEdit.h"

#include "connections/SavedConnectionsTable.h"
#include "errors/DatabaseError.h"
#include "ui/DataSource.h"

namespace quorvane {

MaskedDataEdit::MaskedDataEdit(QWidget* parent) : DataEdit(parent)
{
    // Password mode already keeps the text from copy, cut, drag and the
    // accessible value; the hints keep it out of input methods' memory.
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    // A password is never shown, so nothing in it can pass for something
    // else; whatever the server takes is the user's to choose.
    setControlCharactersAllowed(true);
}

QString MaskedDataEdit::unreadablePlaceholder() { return tr("Reinserire la password"); }

QString MaskedDataEdit::rowValue()
{
    if (!source()->active()) {
        setPlaceholderText(QString());
        return {};
    }
    try {
        QString value = QString::fromStdString(source()->table()->fieldText(column()));
        setPlaceholderText(QString());
        return value;
    } catch (const DatabaseError& error) {
        // Saved on another machine: the user has to type it again.
        setPlaceholderText(error.kind() == ErrorKind::UnreadablePassword ? unreadablePlaceholder() : QString());
        return {};
    } catch (const std::exception&) {
        setPlaceholderText(QString());
        return {};
    }
}

} // namespace quorvane
