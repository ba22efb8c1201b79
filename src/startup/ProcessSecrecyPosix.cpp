#include "startup/ProcessSecrecy.h"

#include <sys/prctl.h>

namespace quorvane {

void keepOutOfCoreFiles() { prctl(PR_SET_DUMPABLE, 0, 0, 0, 0); }

} // namespace quorvane
