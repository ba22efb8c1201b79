#pragma once

#include "jobs/BackupJob.h"
#include "jobs/Job.h"
#include "jobs/RestoreJob.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// The unattended run's command line, as one table of its options that
// reads a job from the words, documents them (--help, checked against the
// manual page) and writes a job back as the words that would run it (what
// a schedule stores):
//   DESCRIPTION DATABASE FILE [OPTION]...
//   DESCRIPTION --all-databases FILE [OPTION]...
//   DESCRIPTION DATABASE SOURCE --restore [OPTION]...

// The word that stands for the database to back up every database of the
// server instead of one.
inline constexpr const char* kAllDatabases = "--all-databases";

// What the words ask for as the options read them: the backup the three
// arguments describe, or the restore they describe with --restore
// (DATABASE restored into, SOURCE its backup file or, with --from-history,
// the database whose history it restores).
struct JobWords {
    BackupJob backup;
    RestoreJob restore;
    bool restoring = false;
};

// Which kind of job an option belongs to: given to the other, it is
// refused.
enum class OptionOf { Backup, Restore };

// One option after the three arguments.
struct JobOption {
    // "--verify".
    const char* name;
    // What follows it, as the help names it ("N"); nullptr for an option
    // that is a word alone.
    const char* value;
    // The help's words for it.
    const char* help;
    // Takes the option into the words; `value` is the word after it, for an
    // option that has one ("" when the words end first). A value it cannot
    // take throws a DatabaseError of kind InvalidValue.
    void (*read)(JobWords& words, const std::string& value);
    // What the words ask of the option: nothing when it is to be left out
    // (the default); its value, or "" for a word alone, when it is written.
    std::optional<std::string> (*written)(const JobWords& words);
    OptionOf of = OptionOf::Backup;
};

using JobOptions = std::vector<JobOption>;

// Every option, in the order the help lists them and a job is written.
const JobOptions& jobOptions();

// The job that an unattended run's words ask for (at least three: the
// description, the database or kAllDatabases, the file template or the
// restore's source): a RestoreJob with --restore, a BackupJob otherwise.
// Any word after them that is no option is ignored, as every word after
// the three arguments always was: a scheduled call that passes more keeps
// its meaning and its status. An option may be given more than once; one of
// the other kind of job is refused (a DatabaseError of kind InvalidValue,
// OptionNotForJob), and so is a restore of every database. (`options` is
// the table to read them by: jobOptions() but in the table's own tests.)
Job jobOf(const std::vector<std::string>& words, const JobOptions& options = jobOptions());
// The same for words known to ask for a backup.
BackupJob backupJobOf(const std::vector<std::string>& words, const JobOptions& options = jobOptions());

// The words that would run `job` (a backup or a restore): jobOf(commandLineOf(job))
// == job for every job whose file is a template.
std::vector<std::string> commandLineOf(const Job& job, const JobOptions& options = jobOptions());

// The options as --help lists them: one line each, the name and its value
// in a column of their own ("  --verify      take the backup ...").
std::string optionsHelp(const JobOptions& options = jobOptions());

} // namespace quorvane
