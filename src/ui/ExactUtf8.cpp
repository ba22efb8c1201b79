#include "ui/ExactUtf8.h"

#include "text/Utf8.h"

namespace quorvane {

std::string exactUtf8(QStringView text)
{
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar unit = text[i];
        if (unit.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            appendUtf8(out, QChar::surrogateToUcs4(unit, text[i + 1]));
            ++i;
        } else {
            appendUtf8(out, unit.unicode());
        }
    }
    return out;
}

} // namespace quorvane
