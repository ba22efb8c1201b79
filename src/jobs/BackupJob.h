#pragma once

#include "server/BackupKind.h"
#include "server/BackupOptions.h"

#include <optional>
#include <string>

namespace quorvane {

// How a backup job's file is named.
enum class FileNaming {
    // The file as a template: {database}, {type}, {date} and {time} are
    // replaced for each database (see backupFileName). What a command line and a schedule
    // give.
    Template,
    // The file exactly as given, braces and all: what the window's save
    // dialog chose.
    AsGiven,
};

// A backup as an administrator asks for it: through which saved connection,
// of which database (or of every database of the server, each into a file
// of its own), into which file, of which kind and with which options. A
// value: the command line makes one and writes one back (see
// JobCommandLine), the window makes one, a runner carries it out.
struct BackupJob {
    // The saved connection's description (the first argument of an
    // unattended run).
    std::string description;
    // The database to back up; nothing: every database of the server
    // (tempdb and the ones that cannot be backed up left out).
    std::optional<std::string> database;
    std::string file;
    FileNaming naming = FileNaming::Template;
    BackupKind kind = BackupKind::Full;
    BackupOptions options;
    // A differential or log backup that has no full backup to build on is
    // taken as a full backup instead (into the file the template names for
    // a full one), and the observer is told so; otherwise it fails.
    bool fullIfNeeded = false;
    // After each backup that succeeded (verified, when asked), the
    // database's backups of the same kind in the same folder older than
    // this many days are deleted (see BackupRetention); nothing: none is.
    std::optional<int> keepDays;

    bool everyDatabase() const { return !database.has_value(); }
    bool operator==(const BackupJob&) const = default;
};

} // namespace quorvane
