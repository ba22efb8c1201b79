#include "startup/LibrarySearch.h"

namespace quorvane {

// The programs' run path names their own folder alone ($ORIGIN, see
// src/CMakeLists.txt), and the loader never looks in the current folder
// for a name without a slash: nothing to narrow.
void loadLibrariesOnlyFromProgramAndSystem() {}

} // namespace quorvane
