#include "ui/ColumnValidator.h"

#include "connections/DescriptionCharacters.h"
#include "text/ControlCharacters.h"
#include "ui/ExactUtf8.h"

namespace quorvane {

namespace {

bool isWholeNumberText(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        bool sign = i == 0 && (c == QLatin1Char('+') || c == QLatin1Char('-'));
        if (!sign && !(c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            return false;
    }
    return true;
}

} // namespace

ColumnValidator::ColumnValidator(QObject* parent) : QValidator(parent) {}

QValidator::State ColumnValidator::validate(QString& input, int&) const
{
    if (wholeNumber_ && !isWholeNumberText(input))
        return Invalid;
    const std::string stored = exactUtf8(input);
    if (byteWidth_ >= 0 && stored.size() > static_cast<std::size_t>(byteWidth_))
        return Invalid;
    if (!controlCharactersAllowed_ && firstControlCharacter(stored))
        return Invalid;
    if (description_ && characterRefusedInDescription(stored))
        return Invalid;
    return Acceptable;
}

} // namespace quorvane
