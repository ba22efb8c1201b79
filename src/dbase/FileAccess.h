#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvane {

// The calls on the table's and the index's files that differ between
// platforms, on the C runtime's descriptors. Paths are UTF-8 on every
// platform. Failures return the C library's error number (errno's values)
// and leave the wording to the caller.
class FileAccess {
public:
    struct Opened {
        int fd = -1;
        int error = 0; // when fd < 0: why the open failed
        bool notAFile = false; // when fd < 0: the name is a folder, FIFO, device...
    };
    // Opens an existing regular file without waiting on a FIFO put in its place.
    static Opened openRegular(const std::string& path, bool writable);
    // Makes a new file, never replacing one, readable and writable by its
    // owner only; -1 with errno set when it cannot.
    static int createExclusive(const std::string& path);
    static void close(int fd);
    static void remove(const std::string& path);
    // Whether anything (a link included) has this name.
    static bool exists(const std::string& path);

    // Reads or writes `size` bytes at `offset` without moving any shared file
    // position: the bytes moved, 0 at the end of the file, -1 with errno set.
    static long long readAt(int fd, void* data, std::size_t size, std::uint64_t offset);
    static long long writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset);
    // Writes everything or returns the error number; 0 when done.
    static int writeAllAt(int fd, const void* data, std::size_t size, std::uint64_t offset);

    // Puts the file's data on the disk before returning; 0 or the error number.
    static int syncData(int fd);
    // Puts the folder's names (a file made or renamed in it) on the disk;
    // 0 or the error number.
    static int syncFolder(const std::string& path);
    // 0 or the error number.
    static int truncate(int fd, std::uint64_t size);
    static std::optional<std::uint64_t> size(int fd);

    // What tells two files apart on one machine: a file replaced under the
    // same name has another identity.
    struct Identity {
        std::uint64_t volume = 0;
        std::uint64_t file = 0;
        bool operator==(const Identity&) const = default;
    };
    static std::optional<Identity> identity(const std::string& path);

    // A path without its file name's extension ("dir/list.srv": "dir/list"),
    // and its file name alone. Worked on as UTF-8 text: a
    // std::filesystem::path made from it would go through the ANSI code
    // page on Windows. Either platform's separator ends a folder's name.
    static std::string withoutExtension(const std::string& path);
    static std::string fileName(const std::string& path);

    // Who owns the file and who may use it, in words for a refusal's
    // explanation; empty where the platform has nothing simple to say.
    static std::string ownership(const std::string& path);
};

} // namespace quorvane
