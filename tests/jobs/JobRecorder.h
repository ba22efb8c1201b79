#pragma once

#include "jobs/JobObserver.h"

#include <functional>
#include <string>
#include <vector>

namespace quorvane::test {

// An observer of a job that writes down everything it is told, one line
// each ("backup Vendite ok", "prepare x/y failed: <text>", "restoring
// Copia 1/2"), keeps each step's outcome, and lets a test act at the
// moments a job reaches (a cancel as a restore starts).
class JobRecorder : public JobObserver {
public:
    bool progressWanted = false;
    std::vector<std::string> lines;
    std::vector<StepOutcome> outcomes;
    std::vector<int> percents;
    std::vector<BackupSetRecord> sets;
    std::function<void(const std::string&)> onStart;
    std::function<void(int step)> onRestoreStarted;
    std::function<void()> onTestRestoreStarted;
    std::function<void()> onCheckStarted;
    std::function<void()> onVerifying;

    // The step by name: "prepare", "connect", "list", "backup", "history",
    // "plan", "restore", "test-restore", "check", "drop".
    static const char* stepName(JobStep step);

    bool wantsProgress() const override { return progressWanted; }
    void databaseStarted(const std::string& database) override;
    void progress(int percent) override { percents.push_back(percent); }
    void verifying() override
    {
        lines.emplace_back("verifying");
        if (onVerifying)
            onVerifying();
    }
    void stepEnded(const StepOutcome& o) override;
    void skipped(const std::string& database, const Failure& why) override;
    void fullInstead(const std::string& database, const Failure& why) override;
    void historyRead(const std::string& database, const BackupHistory& history) override;
    void restoreStarted(const std::string& database, const std::string& file, int step, int steps) override;
    void testRestoreStarted(const std::string& database, const std::string& scratch) override;
    void checkStarted(const std::string& scratch) override;
    void backupSetsRead(const std::string& database, const std::vector<BackupSetRecord>& read) override;
};

} // namespace quorvane::test
