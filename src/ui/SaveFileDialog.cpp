#include "ui/SaveFileDialog.h"

#include "ui/ModalWindows.h"

#include <utility>

namespace quorvane {

SaveFileDialog::SaveFileDialog(QString title, QString filter, QString defaultSuffix)
    : title_(std::move(title)), filter_(std::move(filter)), defaultSuffix_(std::move(defaultSuffix))
{
}

bool SaveFileDialog::execute(ModalWindows& windows)
{
    std::optional<QString> chosen = windows.saveFile(title_, filter_, defaultSuffix_, fileName_);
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

} // namespace quorvane
