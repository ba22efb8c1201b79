#pragma once

namespace quorvane {

// Keeps the libraries this process loads from now on (the windows' library
// and what it needs, Qt's plugins) to the program's own folder and the
// system's: never the current folder or PATH, where anyone able to write
// there could plant one of the same name. Called first in each program's
// main.
void loadLibrariesOnlyFromProgramAndSystem();

} // namespace quorvane
