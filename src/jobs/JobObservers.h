#pragma once

#include "jobs/JobObserver.h"

#include <utility>
#include <vector>

namespace quorvane {

// Several observers of one job as one: each call goes to each of them, in
// the order given (the terminal's line is ended before the report's line
// follows it). Wants the server's progress when any of them does.
class JobObservers : public JobObserver {
public:
    explicit JobObservers(std::vector<JobObserver*> observers) : observers_(std::move(observers)) {}

    bool wantsProgress() const override;
    void databaseStarted(const std::string& database) override;
    void progress(int percent) override;
    void verifying() override;
    void stepEnded(const StepOutcome& outcome) override;
    void skipped(const std::string& database, const Failure& why) override;
    void fullInstead(const std::string& database, const Failure& why) override;
    void historyRead(const std::string& database, const BackupHistory& history) override;
    void restoreStarted(const std::string& database, const std::string& file, int step, int steps) override;
    void testRestoreStarted(const std::string& database, const std::string& scratch) override;
    void checkStarted(const std::string& scratch) override;
    void backupSetsRead(const std::string& database, const std::vector<BackupSetRecord>& sets) override;

private:
    std::vector<JobObserver*> observers_;
};

} // namespace quorvane
