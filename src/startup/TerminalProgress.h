#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace quorvane {

// The progress of an unattended backup for someone watching it at a
// terminal: one line, rewritten in place, with the database, the percent
// the server reports done and the time taken so far:
//   Vendite: 45% 0:01:23
// Each database's line is ended once its backup is over, so the terminal
// keeps a line per database afterwards. Only for a terminal: it writes
// carriage returns and an erase-to-end-of-line sequence.
class TerminalProgress {
public:
    explicit TerminalProgress(std::ostream& terminal);

    void started(const std::string& database);
    void percent(int done);
    // The server reads the file back: said after the percent.
    void verifying();
    // Ends the database's line (a failure's message follows on a line of
    // its own).
    void finished();

private:
    void draw();

    std::ostream& terminal_;
    std::string database_;
    int percent_ = 0;
    bool verifying_ = false;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace quorvane
