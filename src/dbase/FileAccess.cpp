/*
 * Plain text work on paths and a loop that completes partial writes, built on writeAt so that it
 * needs no system call of its own.
 */
#include "dbase/FileAccess.h"

#include <cerrno>

namespace quorvane {

namespace {

std::size_t fileNameStart(const std::string& path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? 0 : separator + 1;
}

} // namespace

std::string FileAccess::withoutExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    // A dot at or before the name's start is no extension: "dir.d/list" (dot 3, name at 6) and
    // "dir/.list" (both 4) come back whole.
    return dot == std::string::npos || dot <= fileNameStart(path) ? path : path.substr(0, dot);
}

std::string FileAccess::fileName(const std::string& path) { return path.substr(fileNameStart(path)); }

int FileAccess::writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        long long put = writeAt(fd, in, size, offset);
        // A write of 0 bytes sets no errno and would repeat for ever, so it ends as EIO.
        if (put <= 0)
            return put < 0 ? errno : EIO;
        in += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<std::uint64_t>(put);
    }
    return 0;
}

} // namespace quorvane
