#pragma once

#include <filesystem>
#include <string>

namespace quorvane {

// The platform's part of finding the program's own file
// (ExecutableFilePosix.cpp, ExecutableFileWindows.cpp).
class ExecutableFile {
public:
    // The running program's file, every symbolic link resolved. Throws
    // GeneralError when the system cannot tell.
    static std::filesystem::path path();
    // A path as UTF-8 text.
    static std::string utf8(const std::filesystem::path& path);

    [[noreturn]] static void cannotTell(const std::string& reason);
};

} // namespace quorvane
