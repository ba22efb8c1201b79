#include "ui/SaveFileDialog.h"

#include "ui/ModalWindows.h"
#include "ui/WindowsSavePath.h"

#include <algorithm>
#include <utility>

namespace quorvane {

SaveFileDialog::SaveFileDialog(QString title, QString filter, QString defaultSuffix)
    : title_(std::move(title)), filter_(std::move(filter)), defaultSuffix_(std::move(defaultSuffix))
{
}

bool SaveFileDialog::execute(ModalWindows& windows) { return execute(windows, fileName_); }

bool SaveFileDialog::execute(ModalWindows& windows, const QString& initialName)
{
    std::optional<QString> chosen = windows.saveFile(title_, filter_, defaultSuffix_, initialName);
    if (!chosen)
        return false;
    fileName_ = *chosen;
    return true;
}

void SaveFileDialog::offerFiles(QString filter, QString defaultSuffix)
{
    const QString oldEnd = QLatin1Char('.') + defaultSuffix_;
    if (defaultSuffix != defaultSuffix_ && fileName_.endsWith(oldEnd, Qt::CaseInsensitive))
        fileName_ = fileName_.left(fileName_.size() - oldEnd.size()) + QLatin1Char('.') + defaultSuffix;
    filter_ = std::move(filter);
    defaultSuffix_ = std::move(defaultSuffix);
}

QString SaveFileDialog::nameInLastFolder(const QString& baseName) const
{
    if (fileName_.isEmpty())
        return {};
    const bool windowsPath = WindowsSavePath::fromTyped(fileName_, defaultSuffix_).kind != WindowsSavePath::Kind::Other;
    qsizetype cut = fileName_.lastIndexOf(QLatin1Char('/'));
    if (windowsPath)
        cut = std::max(cut, fileName_.lastIndexOf(QLatin1Char('\\')));
    return fileName_.left(cut + 1) + baseName + QLatin1Char('.') + defaultSuffix_;
}

} // namespace quorvane
