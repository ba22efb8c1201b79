#pragma once

#include "server/BackupKind.h"

#include <optional>
#include <string>

namespace quorvane {

class ServerConnection;
class WorkMonitor;

// The latest backup of a database the server itself recorded (msdb's
// backupset and backupmediafamily): when it finished, in the server's local
// time ("YYYY-MM-DD HH:MM:SS"), and the file it went to as the server named
// it; and whether it was taken COPY_ONLY, outside the site's sequence of
// backups. Only backups that left a file to restore from count.
struct LastBackup {
    std::string finished;
    std::string file;
    bool copyOnly = false;

    bool operator==(const LastBackup&) const = default;
};

// The latest backup of `kind` of `database`, or nothing when the server has
// none on record or the login may not read msdb's history (not every backup
// operator may): the history is a courtesy, never a reason to fail. A
// connection that breaks, or a cancel, still throws.
std::optional<LastBackup> lastBackup(ServerConnection& connection, const std::string& database, BackupKind kind,
                                     WorkMonitor& monitor);

// The query, for the name given (a Unicode literal, "'" doubled) and the
// history's letter for the kind.
std::string lastBackupQuery(const std::string& database, BackupKind kind);

// A log kept for backups that has had none for this long grows until one is
// taken, and everything since the last one would be lost with the database.
inline constexpr int kLogBackupDueHours = 24;

// What the server tells of one database's backups: the latest of each kind
// on record, the database's recovery model and the server's own clock as
// they were read. What the server would not tell is empty.
struct BackupHistory {
    std::optional<LastBackup> full;
    std::optional<LastBackup> differential;
    std::optional<LastBackup> log;
    // Whether the server told the history (the login may read msdb's): a
    // kind without a backup is then one with none on record.
    bool told = false;
    // As sys.databases names it ("FULL", "BULK_LOGGED", "SIMPLE").
    std::string recoveryModel;
    // The server's local time, as the history's dates are: "YYYY-MM-DD
    // HH:MM:SS".
    std::string serverTime;

    const std::optional<LastBackup>& latest(BackupKind kind) const;
    // A database whose log is kept for backups (see keepsLogForBackups)
    // that has had no log backup in the kLogBackupDueHours before
    // serverTime. False when the history, the model or the clock is not
    // known.
    bool logBackupDue() const;

    bool operator==(const BackupHistory&) const = default;
};

// The history of `database` as above; the same courtesy as lastBackup: a
// refusal of the server leaves its part empty, a broken connection or a
// cancel throws.
BackupHistory backupHistory(ServerConnection& connection, const std::string& database, WorkMonitor& monitor);

} // namespace quorvane
