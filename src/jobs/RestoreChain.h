#pragma once

#include "server/BackupSets.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The backups a restore of a database from the server's history applies,
// in their order.
struct RestorePlan {
    // The full backup, the latest differential built on it (if any), then
    // each log backup that takes the database on to the moment asked for.
    std::vector<BackupSetRecord> sets;
    // The moment the last log backup stops at; nothing: it is applied whole.
    std::optional<std::string> stopAt;
};

// The chain that restores `database` from its `history` (oldest first, see
// backupSetsOf) up to `stopAt` (as normalizedMoment writes it), or as far
// as the backups go:
//   the latest full backup that finished by then;
//   the latest differential after it that was taken on it (its database
//     backup LSN is the full backup's checkpoint) and finished by then;
//   from the last LSN those reach, each log backup in turn that holds it
//     (its first LSN at or before it, its last after it), until one
//     finishes at or after the moment, which stops there.
// A chain from the latest full backup that cannot reach the moment is
// tried from the one before, and so on. Throws a DatabaseError when no
// chain will do: no full backup by then (NoFullBackupInHistory), log
// backups that do not join (LogChainBroken), backups that stop short of
// the moment (PointNotReached), a backup striped over several files
// (BackupStriped); the newest full backup's reason is the one thrown.
RestorePlan planRestore(const std::string& database, const std::vector<BackupSetRecord>& history,
                        const std::optional<std::string>& stopAt);

// A moment as an administrator types it, "YYYY-MM-DD HH:MM" or
// "YYYY-MM-DD HH:MM:SS" (a "T" for the blank will do), written as the
// history writes one: "YYYY-MM-DD HH:MM:SS". Anything else throws a
// DatabaseError of kind InvalidValue (StopAtInvalid).
std::string normalizedMoment(const std::string& moment);

} // namespace quorvane
