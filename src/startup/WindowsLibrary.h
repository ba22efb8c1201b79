#pragma once

#include <string>

namespace quorvane {

// The windows' library beside the program, loaded only when a run opens
// windows, so that the unattended run starts without Qt
// (WindowsLibraryPosix.cpp: dlopen; WindowsLibraryWindows.cpp: LoadLibraryW).
class WindowsLibrary {
public:
    // Its file's name in the program's folder.
    static const char* fileName();

    // Loads the library at `path` (UTF-8) for the life of the process and
    // finds its function `symbol`; null, with the system's reason in
    // `error`, when either cannot be done.
    static void* loadFunction(const std::string& path, const char* symbol, std::string& error);
};

} // namespace quorvane
