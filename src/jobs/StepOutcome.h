#pragma once

#include "errors/DatabaseError.h"

#include <optional>
#include <string>

namespace quorvane {

// The steps a job is carried out in.
enum class JobStep {
    Prepare, // the job's values made into requests, before anything is sent
    Connect, // the login, unless the connection is open
    List, // the server's databases and their states, for a backup of every one
    Backup, // one database's backup, its read-back included
    History, // the read of the server's backup history
    Plan, // what a restore will apply: the database restored into, the backups, their files
    Restore, // the restore itself: each backup of the chain, then the recovery
    TestRestore, // the backup just written restored under a scratch name
    Check, // DBCC CHECKDB of the database a test restore made
    DropScratch, // that database dropped again, whatever came before
    // After a backup: one old backup file deleted (`file`), or the history
    // read that decides which (no file) when it fails
    Prune,
};

// How one step of a job ended.
struct StepOutcome {
    JobStep step = JobStep::Prepare;
    // The database it was for; empty for a step of the whole job.
    std::string database;
    // Backup: the file the server was asked to write; a restore's steps:
    // the backup file, or the database whose history it restores; Drop:
    // the scratch database; Prune: the file deleted.
    std::string file;
    // Nothing when the step succeeded; otherwise its failure, which the
    // observer words (a cancel is one of kind Cancelled).
    std::optional<DatabaseError> failure;
    // Restore: the database existed and the restore replaced it.
    bool replaced = false;
    // Restore that failed or was cancelled: the server has the database
    // restoring, unusable until restored again or recovered.
    bool leftRestoring = false;

    bool succeeded() const { return !failure.has_value(); }
};

} // namespace quorvane
