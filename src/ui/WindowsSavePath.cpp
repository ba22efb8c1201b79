#include "ui/WindowsSavePath.h"

#include <QStringList>

namespace quorvane {

namespace {

bool isSeparator(QChar c) { return c == QLatin1Char('\\') || c == QLatin1Char('/'); }

bool isDrivePath(const QString& typed)
{
    return typed.size() >= 3 && typed[0].isLetter() && typed[0].unicode() < 128 && typed[1] == QLatin1Char(':') &&
           isSeparator(typed[2]);
}

// "\\server\..." with a server name; forward slashes at the start name a
// path of this machine.
bool isUncPath(const QString& typed)
{
    return typed.size() >= 3 && typed.startsWith(QLatin1String("\\\\")) && !isSeparator(typed[2]);
}

// The parts between separators, empty ones included.
QStringList partsOf(const QString& path)
{
    QStringList parts;
    QString part;
    for (QChar c : path) {
        if (isSeparator(c)) {
            parts << part;
            part.clear();
        } else {
            part += c;
        }
    }
    parts << part;
    return parts;
}

} // namespace

WindowsSavePath WindowsSavePath::fromTyped(const QString& typed, const QString& defaultSuffix)
{
    const bool unc = isUncPath(typed);
    if (!unc && !isDrivePath(typed))
        return {};
    const QStringList parts = partsOf(typed);
    const QString name = parts.last();
    // A UNC path names a file only below its share: "", "", server, share, name.
    if (name.isEmpty() || (unc && parts.size() < 5))
        return {Kind::Folder, {}};
    if (name.contains(QLatin1Char('.')) || defaultSuffix.isEmpty())
        return {Kind::File, typed};
    return {Kind::File, typed + QLatin1Char('.') + defaultSuffix};
}

} // namespace quorvane
