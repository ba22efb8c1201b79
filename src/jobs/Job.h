#pragma once

#include "jobs/BackupJob.h"
#include "jobs/BackupSetsRead.h"
#include "jobs/HistoryRead.h"
#include "jobs/RestoreJob.h"

#include <variant>

namespace quorvane {

// Every kind of work an administrator asks of a server, as a value. A new
// kind is one more alternative here and one more function of JobRunner.
using Job = std::variant<BackupJob, HistoryRead, RestoreJob, BackupSetsRead>;

} // namespace quorvane
