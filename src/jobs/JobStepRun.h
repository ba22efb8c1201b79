#pragma once

#include "jobs/StepOutcome.h"

#include <functional>

namespace quorvane {

class JobObserver;

// Runs one step of a job: `work`, then tells `observer` how it ended (the
// outcome, with the work's DatabaseError when it threw one, which goes no
// further). `work` may add to the outcome as it goes. Answers whether the
// step succeeded; anything thrown that is no DatabaseError passes through.
bool runStep(JobObserver& observer, StepOutcome outcome, const std::function<void(StepOutcome&)>& work);
bool runStep(JobObserver& observer, StepOutcome outcome, const std::function<void()>& work);

} // namespace quorvane
