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

} // namespace quorvane
