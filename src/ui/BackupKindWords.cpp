#include "ui/BackupKindWords.h"

namespace quorvane {

QString backupOf(BackupKind kind, const QString& database)
{
    switch (kind) {
    case BackupKind::Differential:
        return QStringLiteral("backup differenziale di %1").arg(database);
    case BackupKind::Log:
        return QStringLiteral("backup del log di %1").arg(database);
    case BackupKind::Full:
        break;
    }
    return QStringLiteral("backup di %1").arg(database);
}

BackupFileType backupFileType(BackupKind kind)
{
    if (kind == BackupKind::Log)
        return {QStringLiteral("MSSQL Log Backup (*.trn);;Tutti i files (*)"), QStringLiteral("trn")};
    return {QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"), QStringLiteral("bak")};
}

} // namespace quorvane
