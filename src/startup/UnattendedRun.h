#pragma once

#include "startup/ExitStatus.h"

#include <iosfwd>
#include <string>

namespace quorvane {

// The backup run from the command line, for schedulers and scripts: no
// window, nothing printed on success, every failure written to standard error
// with an exit status that tells its kind (see ExitStatus).
class UnattendedRun {
public:
    UnattendedRun(std::string tablePath, std::string description, std::string database, std::string backupFile);

    // Opens the table, looks the description up, applies the saved
    // connection it names (that row alone), has the server back the database
    // up into the file and disconnects. After a failed backup the connection
    // is closed without another statement. Writes a failure's message to
    // `errors`.
    ExitStatus run(std::ostream& errors) const;

    // The run as the program starts it, on the table list.srv beside the
    // executable; not finding the executable's folder fails like the table.
    // Makes the process non-dumpable first: it holds a password in clear.
    static ExitStatus runBesideExecutable(std::string description, std::string database, std::string backupFile,
                                          std::ostream& errors);

private:
    std::string tablePath_;
    std::string description_;
    std::string database_;
    std::string backupFile_;
};

} // namespace quorvane
