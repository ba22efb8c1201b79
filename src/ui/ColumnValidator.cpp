#include "ui/ColumnValidator.h"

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
    if (byteWidth_ >= 0 && input.toUtf8().size() > byteWidth_)
        return Invalid;
    return Acceptable;
}

} // namespace quorvane
