#include "jobs/JobStepRun.h"

#include "jobs/JobObserver.h"

namespace quorvane {

bool runStep(JobObserver& observer, StepOutcome outcome, const std::function<void(StepOutcome&)>& work)
{
    try {
        work(outcome);
    } catch (const DatabaseError& e) {
        outcome.failure = e;
    }
    observer.stepEnded(outcome);
    return outcome.succeeded();
}

bool runStep(JobObserver& observer, StepOutcome outcome, const std::function<void()>& work)
{
    return runStep(observer, std::move(outcome), [&](StepOutcome&) { work(); });
}

} // namespace quorvane
