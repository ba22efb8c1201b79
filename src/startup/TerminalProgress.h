#pragma once

#include "jobs/JobObserver.h"

#include <chrono>
#include <iosfwd>
#include <string>

namespace quorvane {

// The progress of an unattended backup or restore for someone watching it
// at a terminal, as an observer of its job: one line, rewritten in place,
// with the database, the percent the server reports done and the time
// taken so far:
//   Vendite: 45% 0:01:23
//   Vendite (test restore): 100% 0:00:40, checking
//   Vendite_ieri (3/5): 60% 0:00:05
// Each database's line is ended once its backup (its test restore, when
// asked for) or its restore is over, so the terminal keeps a line per
// database afterwards (a failure's message follows on a line of its own).
// Only for a terminal: it writes carriage returns and an erase-to-end-of-
// line sequence.
class TerminalProgress : public JobObserver {
public:
    explicit TerminalProgress(std::ostream& terminal);

    bool wantsProgress() const override { return true; }
    void databaseStarted(const std::string& database) override;
    void progress(int percent) override;
    // The server reads the file back: said after the percent.
    void verifying() override;
    void stepEnded(const StepOutcome& outcome) override;
    void restoreStarted(const std::string& database, const std::string& file, int step, int steps) override;
    void testRestoreStarted(const std::string& database, const std::string& scratch) override;
    // DBCC CHECKDB: said after the percent.
    void checkStarted(const std::string& scratch) override;
    // The line of the backup that found no base is ended: the full one
    // that follows draws its own.
    void fullInstead(const std::string& database, const Failure& why) override;

private:
    void start(std::string label);
    void endLine();
    void draw();

    std::ostream& terminal_;
    std::string label_;
    int percent_ = 0;
    // What runs after the percent: ", verifying", ", checking".
    std::string after_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point start_;
};

} // namespace quorvane
