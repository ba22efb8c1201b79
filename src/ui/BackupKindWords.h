#pragma once

#include "server/BackupKind.h"

#include <QString>

namespace quorvane {

// The window's words for a backup of `kind` of `database`, as a sentence
// goes on with them: "backup di Vendite", "backup differenziale di
// Vendite", "backup del log di Vendite". A full backup keeps the words the
// window always had.
QString backupOf(BackupKind kind, const QString& database);

// The files the save dialog offers for a backup of `kind`: a log backup is
// a .trn file, as administrators name them, every other kind a .bak.
struct BackupFileType {
    QString filter;
    QString defaultSuffix;
};
BackupFileType backupFileType(BackupKind kind);

} // namespace quorvane
