#include "FileChanges.h"

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvane::test {
namespace {

struct Watch {
    unsigned killAt = 0; // 0: never
    unsigned changes = 0;
    bool skipFlushes = false;
    unsigned failWriteAt = 0; // 0: never
    unsigned writes = 0;
    int writeError = 0;
    unsigned pauseAfterHeaderReadsUs = 0;
    bool recording = false;
    std::vector<FileCall> calls;
};

Watch& watch()
{
    static Watch state;
    return state;
}

std::string pathOf(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = readlink(link, target, sizeof target);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

// Called before each change; does not return when the crash is due. The
// call is described only when it is recorded.
template <typename Describe>
void beforeChange(Describe describe)
{
    Watch& w = watch();
    if (w.killAt != 0 && ++w.changes >= w.killAt)
        raise(SIGKILL);
    if (w.recording)
        w.calls.push_back(describe());
}

// False when the flush is to be skipped.
bool beforeFlush(int fd)
{
    Watch& w = watch();
    if (w.recording)
        w.calls.push_back({FileCall::Kind::Flush, pathOf(fd), {}, 0, 0});
    return !w.skipFlushes && w.killAt == 0;
}

// True, with errno set, when this write is the one to fail.
bool failsNow()
{
    Watch& w = watch();
    if (w.failWriteAt == 0 || ++w.writes != w.failWriteAt)
        return false;
    errno = w.writeError;
    return true;
}

ssize_t writeAt(int fd, const void* buffer, std::size_t size, off_t offset)
{
    beforeChange([&] {
        return FileCall{FileCall::Kind::Write, pathOf(fd), {}, static_cast<std::uint64_t>(offset), size};
    });
    if (failsNow())
        return -1;
    return syscall(SYS_pwrite64, fd, buffer, size, offset);
}

// A name relative to a folder descriptor, as a path.
std::string pathAt(int dirFd, const char* name)
{
    if (dirFd == AT_FDCWD || name[0] == '/')
        return name;
    return pathOf(dirFd) + "/" + name;
}

ssize_t readAt(int fd, void* buffer, std::size_t size, off_t offset)
{
    ssize_t result = syscall(SYS_pread64, fd, buffer, size, offset);
    unsigned pause = watch().pauseAfterHeaderReadsUs;
    if (pause != 0 && offset == 0) {
        int saved = errno;
        usleep(pause);
        errno = saved;
    }
    return result;
}

int removeFile(int dirFd, const char* path, int flags)
{
    beforeChange([&] { return FileCall{FileCall::Kind::Remove, pathAt(dirFd, path), {}, 0, 0}; });
    return static_cast<int>(syscall(SYS_unlinkat, dirFd, path, flags));
}

int renameFile(int fromDir, const char* from, int toDir, const char* to)
{
    beforeChange([&] { return FileCall{FileCall::Kind::Rename, pathAt(fromDir, from), pathAt(toDir, to), 0, 0}; });
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, 0));
}

int openFile(int dirFd, const char* path, int flags, mode_t mode)
{
    Watch& w = watch();
    if (w.recording)
        w.calls.push_back({FileCall::Kind::Open,
                           pathAt(dirFd, path),
                           {},
                           (flags & (O_CREAT | O_TMPFILE)) ? mode : 0u,
                           static_cast<std::size_t>(flags)});
    return static_cast<int>(syscall(SYS_openat, dirFd, path, flags, mode));
}

mode_t modeArgument(int flags, va_list arguments)
{
    return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(arguments, unsigned)) : 0;
}

} // namespace

void FileChanges::killBeforeChange(unsigned n)
{
    watch().killAt = n;
    watch().changes = 0;
}

void FileChanges::failWrite(unsigned n, int error)
{
    watch().failWriteAt = n;
    watch().writes = 0;
    watch().writeError = error;
}

bool FileChanges::writeFailed() { return watch().failWriteAt != 0 && watch().writes >= watch().failWriteAt; }

void FileChanges::skipFlushes(bool skip) { watch().skipFlushes = skip; }

void FileChanges::pauseAfterHeaderReads(std::chrono::microseconds pause)
{
    watch().pauseAfterHeaderReadsUs = static_cast<unsigned>(pause.count());
}

void FileChanges::startRecording()
{
    watch().calls.clear();
    watch().recording = true;
}

std::vector<FileCall> FileChanges::stopRecording()
{
    watch().recording = false;
    return std::move(watch().calls);
}

} // namespace quorvane::test

using quorvane::test::FileCall;

// The stand-ins. Their declarations must match the C library's headers.

extern "C" ssize_t write(int fd, const void* buffer, size_t size)
{
    quorvane::test::beforeChange([&] {
        off_t at = lseek(fd, 0, SEEK_CUR);
        return FileCall{
            FileCall::Kind::Write, quorvane::test::pathOf(fd), {}, at < 0 ? 0 : static_cast<std::uint64_t>(at), size};
    });
    if (quorvane::test::failsNow())
        return -1;
    return syscall(SYS_write, fd, buffer, size);
}

extern "C" ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    return quorvane::test::writeAt(fd, buffer, size, offset);
}

extern "C" ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset)
{
    return quorvane::test::writeAt(fd, buffer, size, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    return quorvane::test::readAt(fd, buffer, size, offset);
}

extern "C" ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
{
    return quorvane::test::readAt(fd, buffer, size, offset);
}

extern "C" int fsync(int fd) { return quorvane::test::beforeFlush(fd) ? static_cast<int>(syscall(SYS_fsync, fd)) : 0; }

extern "C" int fdatasync(int fd)
{
    return quorvane::test::beforeFlush(fd) ? static_cast<int>(syscall(SYS_fdatasync, fd)) : 0;
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    return quorvane::test::renameFile(AT_FDCWD, from, AT_FDCWD, to);
}

extern "C" int renameat(int fromDir, const char* from, int toDir, const char* to) noexcept
{
    return quorvane::test::renameFile(fromDir, from, toDir, to);
}

extern "C" int unlink(const char* path) noexcept { return quorvane::test::removeFile(AT_FDCWD, path, 0); }

extern "C" int unlinkat(int dirFd, const char* path, int flags) noexcept
{
    return quorvane::test::removeFile(dirFd, path, flags);
}

// As the C library's: a file, or else an empty folder.
extern "C" int remove(const char* path) noexcept
{
    int result = quorvane::test::removeFile(AT_FDCWD, path, 0);
    if (result != 0 && errno == EISDIR)
        result = static_cast<int>(syscall(SYS_unlinkat, AT_FDCWD, path, AT_REMOVEDIR));
    return result;
}

extern "C" int open(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = quorvane::test::modeArgument(flags, arguments);
    va_end(arguments);
    return quorvane::test::openFile(AT_FDCWD, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = quorvane::test::modeArgument(flags, arguments);
    va_end(arguments);
    return quorvane::test::openFile(AT_FDCWD, path, flags, mode);
}

extern "C" int openat(int dirFd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = quorvane::test::modeArgument(flags, arguments);
    va_end(arguments);
    return quorvane::test::openFile(dirFd, path, flags, mode);
}

extern "C" int openat64(int dirFd, const char* path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    mode_t mode = quorvane::test::modeArgument(flags, arguments);
    va_end(arguments);
    return quorvane::test::openFile(dirFd, path, flags, mode);
}
