#pragma once

#include "jobs/JobObserver.h"

#include <iosfwd>
#include <string>

namespace quorvane {

// What an unattended run says on standard output, for the scheduler's log
// (its failures are on standard error): each old backup file --keep-days
// had deleted, one line each,
//   deleted D:\Backup\Vendite_2026-12-01.bak
// and, once a run over every database has listed them, one line at its end
// that sums it up, with the databases skipped and why:
//   31 backed up, 2 skipped, 0 failed; skipped: Archivio (the server has it
//   OFFLINE, not ONLINE), master (only full backups can be taken of master)
// A run of one database that succeeds prints nothing but its deletions.
class RunSummary : public JobObserver {
public:
    RunSummary(std::ostream& out, bool everyDatabase);

    void stepEnded(const StepOutcome& outcome) override;
    void skipped(const std::string& database, const Failure& why) override;

    // The run is over: its summary line, if it has one.
    void finish();

private:
    std::ostream& out_;
    const bool everyDatabase_;
    bool listed_ = false;
    int backedUp_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    std::string skippedWhy_;
};

} // namespace quorvane
