#include "jobs/ChildProcess.h"

#include "errors/GeneralError.h"

namespace quorvane {

void ChildProcess::notStarted(const std::string& program, int systemError)
{
    throw GeneralError({.kind = ErrorKind::Unavailable,
                        .systemError = systemError,
                        .name = program,
                        .problem = Problem::SchedulerNotStarted});
}

} // namespace quorvane
