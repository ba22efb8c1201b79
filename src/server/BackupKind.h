#pragma once

#include <string>
#include <vector>

namespace quorvane {

// Which backup the server takes. What each means to the statement and to
// the server's history is said here, in one place.
enum class BackupKind {
    Full, // the whole database
    Differential, // what changed since the last full backup (not a COPY_ONLY one)
    Log, // the transaction log since the last log backup
};

// What the statement backs up: "DATABASE" or "LOG", after "BACKUP".
const char* backedUpPart(BackupKind kind);

// What the kind itself asks for in the statement's WITH, before any option:
// every kind formats the file, so that it holds this one backup and no other.
std::vector<std::string> kindClauses(BackupKind kind);

// How msdb.dbo.backupset.type records a backup of this kind.
char historyType(BackupKind kind);

// How RESTORE HEADERONLY's BackupType names a set of this kind: 1 database,
// 5 differential database, 2 transaction log.
int headerType(BackupKind kind);

} // namespace quorvane
