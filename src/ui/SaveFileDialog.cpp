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

} // namespace quorvane
