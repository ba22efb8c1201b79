#include "startup/StandardError.h"

#include <unistd.h>

namespace quorvane {

bool standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }

} // namespace quorvane
