#pragma once

#include "jobs/Job.h"
#include "startup/ExitStatus.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane {

// The backup or restore run from the command line, for schedulers and scripts:
// no window, every failure written to standard error with an exit status that
// tells its kind (see ExitStatus and UnattendedReport); on standard output
// only the old backups deleted and, over every database, one summary line
// (see RunSummary): a run of one database that succeeds prints nothing.
class UnattendedRun {
public:
    // The job as the command line gives it (see JobCommandLine). With
    // `showProgress` the server's progress is drawn on the errors' stream,
    // which must then be a terminal (see TerminalProgress).
    UnattendedRun(std::string tablePath, Job job, bool showProgress = false);

    // Opens the table, looks the job's description up, applies the saved
    // connection it names (that row alone), has the job carried out (see
    // JobRunner) and disconnects. After a failed backup the connection is
    // closed without another statement. Writes each failure's message to
    // `errors`, what the run did to `out`.
    ExitStatus run(std::ostream& out, std::ostream& errors) const;

    // The run as the program starts it, on the table list.srv beside the
    // executable, from the program's arguments (three and the options
    // after them); not finding the executable's folder fails like the table.
    // Progress is shown when standard error is a terminal. Makes the process
    // non-dumpable first: it holds a password in clear.
    static ExitStatus runBesideExecutable(const std::vector<std::string>& arguments, std::ostream& out,
                                          std::ostream& errors);

private:
    std::string tablePath_;
    Job job_;
    bool showProgress_ = false;
};

} // namespace quorvane
