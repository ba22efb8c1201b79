#pragma once

// The interactive run, the entry point of the windows' library: the program
// loads the library and calls this only when it opens its windows.
extern "C" int quorvane_run_windows(int argc, char** argv);

// Its name, for the program's lookup.
inline constexpr const char* kRunWindowsSymbol = "quorvane_run_windows";
inline constexpr const char* kWindowsLibrary = "libquorvane-gui.so";
