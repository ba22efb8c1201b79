#include "startup/ProcessSecrecy.h"

#include <windows.h>

namespace quorvane {

// Windows writes no dump of a crashed program unless its error reporting is
// set up to; the crash dialog, which could offer to send one, is turned off.
void keepOutOfCoreFiles() { SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX); }

} // namespace quorvane
