#include "jobs/JobObservers.h"

#include <algorithm>

namespace quorvane {
namespace {

// Makes the call on each observer, in order.
template <typename... Parameters, typename... Arguments>
void tellEach(const std::vector<JobObserver*>& observers, void (JobObserver::*call)(Parameters...),
              const Arguments&... arguments)
{
    for (JobObserver* observer : observers)
        (observer->*call)(arguments...);
}

} // namespace

bool JobObservers::wantsProgress() const
{
    return std::any_of(observers_.begin(), observers_.end(), [](const JobObserver* o) { return o->wantsProgress(); });
}

void JobObservers::databaseStarted(const std::string& database)
{
    tellEach(observers_, &JobObserver::databaseStarted, database);
}

void JobObservers::progress(int percent) { tellEach(observers_, &JobObserver::progress, percent); }

void JobObservers::verifying() { tellEach(observers_, &JobObserver::verifying); }

void JobObservers::stepEnded(const StepOutcome& outcome) { tellEach(observers_, &JobObserver::stepEnded, outcome); }

void JobObservers::skipped(const std::string& database, const Failure& why)
{
    tellEach(observers_, &JobObserver::skipped, database, why);
}

void JobObservers::fullInstead(const std::string& database, const Failure& why)
{
    tellEach(observers_, &JobObserver::fullInstead, database, why);
}

void JobObservers::historyRead(const std::string& database, const BackupHistory& history)
{
    tellEach(observers_, &JobObserver::historyRead, database, history);
}

void JobObservers::restoreStarted(const std::string& database, const std::string& file, int step, int steps)
{
    tellEach(observers_, &JobObserver::restoreStarted, database, file, step, steps);
}

void JobObservers::testRestoreStarted(const std::string& database, const std::string& scratch)
{
    tellEach(observers_, &JobObserver::testRestoreStarted, database, scratch);
}

void JobObservers::checkStarted(const std::string& scratch)
{
    tellEach(observers_, &JobObserver::checkStarted, scratch);
}

void JobObservers::backupSetsRead(const std::string& database, const std::vector<BackupSetRecord>& sets)
{
    tellEach(observers_, &JobObserver::backupSetsRead, database, sets);
}

} // namespace quorvane
