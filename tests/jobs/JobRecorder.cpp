#include "JobRecorder.h"

#include "errors/ErrorText.h"

namespace quorvane::test {

const char* JobRecorder::stepName(JobStep step)
{
    static const char* const names[] = {"prepare", "connect",      "list",  "backup", "history", "plan",
                                        "restore", "test-restore", "check", "drop",   "prune"};
    return names[static_cast<int>(step)];
}

void JobRecorder::databaseStarted(const std::string& database)
{
    lines.push_back("start " + database);
    if (onStart)
        onStart(database);
}

void JobRecorder::stepEnded(const StepOutcome& o)
{
    std::string line = stepName(o.step);
    if (!o.database.empty())
        line += " " + o.database;
    line += o.succeeded() ? " ok" : std::string(" failed: ") + o.failure->what();
    lines.push_back(line);
    outcomes.push_back(o);
}

void JobRecorder::skipped(const std::string& database, const Failure& why)
{
    // A state by its name, any other reason in its words.
    lines.push_back("skipped " + database + " " + (why.value.empty() ? errorText(why) : why.value));
}

void JobRecorder::fullInstead(const std::string& database, const Failure& why)
{
    lines.push_back("full instead " + database + (why.problem == Problem::NoLogChain ? " of log" : " of diff"));
}

void JobRecorder::historyRead(const std::string& database, const BackupHistory& history)
{
    const std::string copyOnly = history.full && history.full->copyOnly ? " copy-only" : "";
    lines.push_back("last " + database + " " + (history.full ? history.full->file : "none") + copyOnly + " " +
                    history.recoveryModel);
}

void JobRecorder::restoreStarted(const std::string& database, const std::string&, int step, int steps)
{
    lines.push_back("restoring " + database + " " + std::to_string(step) + "/" + std::to_string(steps));
    if (onRestoreStarted)
        onRestoreStarted(step);
}

void JobRecorder::testRestoreStarted(const std::string& database, const std::string&)
{
    lines.push_back("test restoring " + database);
    if (onTestRestoreStarted)
        onTestRestoreStarted();
}

void JobRecorder::checkStarted(const std::string&)
{
    lines.emplace_back("checking");
    if (onCheckStarted)
        onCheckStarted();
}

void JobRecorder::backupSetsRead(const std::string& database, const std::vector<BackupSetRecord>& read)
{
    lines.push_back("sets " + database + " " + std::to_string(read.size()));
    sets = read;
}

} // namespace quorvane::test
