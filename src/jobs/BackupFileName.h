#pragma once

#include "errors/Problem.h"
#include "server/BackupKind.h"

#include <ctime>
#include <string>

namespace quorvane {

// The backup file of an unattended run, from the file argument as typed:
// exactly "{database}", "{type}", "{date}" (YYYY-MM-DD) and "{time}"
// (HHMMSS) are replaced by the database's name, the word of the backup's
// `kind` ("full", "diff", "log"; see typeWord) and the run's start
// (`start`, local time); every other character, other braces included,
// stays as typed. Replacements are not read again, so a database named
// "{date}" stays that.
//
// A database name that cannot stand in a file name on either system the
// server may run on (\ / : * ? " < > |, or "." or "..") is refused when it
// is to be put in (a DatabaseError of kind InvalidValue): it would name
// another folder, or no file at all.
std::string backupFileName(const std::string& pattern, const std::string& database, BackupKind kind,
                           const std::tm& start);

// What {type} becomes for a backup of `kind`: one template then names the
// full, the differential and the log backups of a database apart.
const char* typeWord(BackupKind kind);

// Refuses, with a DatabaseError of kind InvalidValue saying `problem`, a
// database name that cannot stand in a file name on either system the
// server may run on (see above).
void requireFileNamePart(const std::string& database, Problem problem);

// Whether the file argument names each database's file after it.
bool namesEachDatabase(const std::string& pattern);

} // namespace quorvane
