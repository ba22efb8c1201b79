#pragma once

#include "server/BackupFileHeader.h"
#include "server/BackupKind.h"
#include "server/RecordedBackups.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// An old backup file a run with --keep-days deletes, and the sets of the
// history that it holds.
struct OldBackupFile {
    std::string file;
    std::vector<RecordedBackup> sets;

    bool operator==(const OldBackupFile&) const = default;
};

// Which old backup files go after a backup that succeeded, decided from the
// server's own history of the database (every kind, every folder):
//
// - "Now" is when the backup just written finished, as the history records
//   it (the server's clock, not this machine's); the cut-off is that moment
//   `keepDays` days earlier, and a set is old when it finished before it.
// - A file goes only when the history lists it as a backup of the same kind
//   in the same folder (the text up to the last "\" or "/", exactly as
//   named), every set in it is old, and no set the history keeps names it
//   (a template without {date} writes the same file every night).
// - The newest restorable chain stays whole, whatever its age: the newest
//   full backup, the newest one that is not COPY_ONLY (the base the
//   differentials and logs build on) and the full backup the newest
//   differential builds on; the newest differential, and the newest one
//   built on that base; every log backup that ends after the oldest full
//   backup kept, so that each kept full can still be rolled forward. With
//   no full backup on record no log backup goes.
struct RetentionPlan {
    std::string cutoff; // "YYYY-MM-DD HH:MM:SS"
    std::vector<OldBackupFile> files; // oldest first

    // The plan for the backup of `kind` just written to `written`; nothing
    // when the history does not list it (nothing can be told then).
    static std::optional<RetentionPlan> of(const std::vector<RecordedBackup>& history, BackupKind kind,
                                           const std::string& written, int keepDays);

    // Whether the file's own header (see backupFileHeader) agrees: every
    // set in it is `database`'s (capitals aside), of `kind`, finished
    // before the cut-off, and one of the history's sets of `old`. A file
    // rewritten since the history recorded it stays.
    bool headerAgrees(const std::vector<BackupSetHeader>& header, const OldBackupFile& old, BackupKind kind,
                      const std::string& database) const;
};

} // namespace quorvane
