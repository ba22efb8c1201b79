#include "server/BackupKind.h"

namespace quorvane {

const char* backedUpPart(BackupKind kind) { return kind == BackupKind::Log ? "LOG" : "DATABASE"; }

std::vector<std::string> kindClauses(BackupKind kind)
{
    if (kind == BackupKind::Differential)
        return {"DIFFERENTIAL", "FORMAT"};
    return {"FORMAT"};
}

char historyType(BackupKind kind)
{
    if (kind == BackupKind::Differential)
        return 'I';
    return kind == BackupKind::Log ? 'L' : 'D';
}

int headerType(BackupKind kind)
{
    if (kind == BackupKind::Differential)
        return 5;
    return kind == BackupKind::Log ? 2 : 1;
}

} // namespace quorvane
