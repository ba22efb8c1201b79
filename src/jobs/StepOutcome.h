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
    // After a backup: one old backup file deleted (`file`), or the history
    // read that decides which (no file) when it fails
    Prune,
};

// How one step of a job ended.
struct StepOutcome {
    JobStep step = JobStep::Prepare;
    // The database it was for; empty for a step of the whole job.
    std::string database;
    // Backup: the file the server was asked to write; Prune: the file deleted.
    std::string file;
    // Nothing when the step succeeded; otherwise its failure, which the
    // observer words (a cancel is one of kind Cancelled).
    std::optional<DatabaseError> failure;

    bool succeeded() const { return !failure.has_value(); }
};

} // namespace quorvane
