#include "startup/ExecutableFile.h"

#include <system_error>

namespace quorvane {

std::filesystem::path ExecutableFile::path()
{
    // The kernel's link names the file it started, with every symbolic link
    // already resolved.
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        cannotTell(error.message());
    return path;
}

std::string ExecutableFile::utf8(const std::filesystem::path& path) { return path.string(); }

} // namespace quorvane
