#pragma once

// The interactive run, the entry point of the windows' library: the program
// loads the library and calls this only when it opens its windows, with its
// own name and the saved-connections table beside it (the program has
// already found its folder to load the library; a failure to find it is
// reported there, once).
extern "C" int quorvane_run_windows(char* programName, const char* tablePath);

// Its name, for the program's lookup.
inline constexpr const char* kRunWindowsSymbol = "quorvane_run_windows";
