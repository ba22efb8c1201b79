#include "startup/StandardError.h"

#include <io.h>

namespace quorvane {

// A console window; a file, a pipe or a scheduled task's nothing is not one.
bool standardErrorIsTerminal() { return _isatty(2) != 0; }

} // namespace quorvane
