#pragma once

#include "server/BackupOptions.h"
#include "startup/ExitStatus.h"

#include <ctime>
#include <iosfwd>
#include <string>
#include <vector>

namespace quorvane {

class BackupTarget;
class ServerConnection;
class TerminalProgress;

// The backup run from the command line, for schedulers and scripts: no
// window, nothing printed on success, every failure written to standard error
// with an exit status that tells its kind (see ExitStatus).
class UnattendedRun {
public:
    // `database` may be kAllDatabases: every database of the server, each
    // into its own file (`backupFile` must then hold "{database}"). In
    // `backupFile`, {database}, {date} and {time} are replaced (see
    // backupFileName). With `showProgress` the server's progress is drawn
    // on `errors`, which must then be a terminal (see TerminalProgress).
    UnattendedRun(std::string tablePath, std::string description, std::string database, std::string backupFile,
                  BackupOptions options = {}, bool showProgress = false);

    // Opens the table, looks the description up, applies the saved
    // connection it names (that row alone), has the server back the database
    // up into the file and disconnects. After a failed backup the connection
    // is closed without another statement. Writes a failure's message to
    // `errors`.
    ExitStatus run(std::ostream& errors) const;

    // The run as the program starts it, on the table list.srv beside the
    // executable, from the program's arguments (three and the options
    // after them); not finding the executable's folder fails like the table.
    // Progress is shown when standard error is a terminal. Makes the process
    // non-dumpable first: it holds a password in clear.
    static ExitStatus runBesideExecutable(const std::vector<std::string>& arguments, std::ostream& errors);

private:
    ExitStatus backUpOne(ServerConnection& connection, const BackupTarget& target, TerminalProgress* progress,
                         std::ostream& errors) const;
    ExitStatus backUpEvery(ServerConnection& connection, const std::tm& start, TerminalProgress* progress,
                           std::ostream& errors) const;

    std::string tablePath_;
    std::string description_;
    std::string database_;
    std::string backupFile_;
    BackupOptions options_;
    bool showProgress_ = false;
};

} // namespace quorvane
