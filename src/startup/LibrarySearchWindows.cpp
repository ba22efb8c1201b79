#include "startup/LibrarySearch.h"

#include <windows.h>

namespace quorvane {

// The default search would also try the current folder and every folder of
// PATH for a library the program's folder lacks. The libraries the program
// file itself imports are loaded before main, from its folder first.
void loadLibrariesOnlyFromProgramAndSystem()
{
    SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
}

} // namespace quorvane
