#pragma once

#include "jobs/JobObserver.h"

#include <chrono>
#include <iosfwd>
#include <string>

namespace quorvane {

// The progress of an unattended backup for someone watching it at a
// terminal, as an observer of its job: one line, rewritten in place, with
// the database, the percent the server reports done and the time taken so
// far:
//   Vendite: 45% 0:01:23
// Each database's line is ended once its backup is over, so the terminal
// keeps a line per database afterwards (a failure's message follows on a
// line of its own). Only for a terminal: it writes carriage returns and an
// erase-to-end-of-line sequence.
class TerminalProgress : public JobObserver {
public:
    explicit TerminalProgress(std::ostream& terminal);

    bool wantsProgress() const override { return true; }
    void databaseStarted(const std::string& database) override;
    void progress(int percent) override;
    // The server reads the file back: said after the percent.
    void verifying() override;
    void stepEnded(const StepOutcome& outcome) override;
    // The line of the backup that found no base is ended: the full one
    // that follows draws its own.
    void fullInstead(const std::string& database, const Failure& why) override;

private:
    void endLine();
    void draw();

    std::ostream& terminal_;
    std::string database_;
    int percent_ = 0;
    bool verifying_ = false;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace quorvane
