/*
 * Carries out the file calls with POSIX system calls on plain descriptors. Opening yields a
 * descriptor that the caller owns and hands to the reading, writing, syncing and cutting calls
 * until it closes it. Nothing is kept between calls, and offsets are passed explicitly, so the
 * order of reads and writes is the caller's to keep. Reads, writes and syncs that a signal
 * interrupts are started again here, so callers don't meet EINTR from them.
 */
#include "dbase/FileAccess.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quorvane {
namespace {

// "user:group", by name where the system knows them, else by number.
std::string ownerName(uid_t uid, gid_t gid)
{
    // Both lookups share this buffer, so the user's name is copied out before the group's lookup
    // overwrites it. A lookup that fails leaves the number in place.
    std::vector<char> buffer(16384);
    std::string userName = std::to_string(uid);
    std::string groupName = std::to_string(gid);
    struct passwd pw {};
    struct passwd* foundUser = nullptr;
    if (::getpwuid_r(uid, &pw, buffer.data(), buffer.size(), &foundUser) == 0 && foundUser)
        userName = foundUser->pw_name;
    struct group gr {};
    struct group* foundGroup = nullptr;
    if (::getgrgid_r(gid, &gr, buffer.data(), buffer.size(), &foundGroup) == 0 && foundGroup)
        groupName = foundGroup->gr_name;
    return userName + ":" + groupName;
}

} // namespace

FileAccess::Opened FileAccess::openRegular(const std::string& path, bool writable)
{
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer, for
    // ever. For a regular file it changes nothing, and it is cleared below.
    int fd = ::open(path.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        // Opening a folder for writing fails with EISDIR: it is no file either.
        if (errno == EISDIR)
            return {.notAFile = true};
        return {.error = errno};
    }
    struct stat st {};
    // The descriptor is examined, not the path, so the answer holds for the very file that was
    // opened even if the name is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return {.notAFile = true};
    }
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return {.fd = fd};
}

int FileAccess::createExclusive(const std::string& path)
{
    // O_EXCL makes the check and the creation one step, and refuses a symbolic link too, even a
    // dangling one.
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

void FileAccess::close(int fd) { ::close(fd); }

void FileAccess::remove(const std::string& path) { ::unlink(path.c_str()); }

bool FileAccess::exists(const std::string& path)
{
    struct stat st {};
    // lstat does not follow a link, so one whose target is gone still counts as a taken name.
    return ::lstat(path.c_str(), &st) == 0;
}

long long FileAccess::readAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        // May return fewer bytes than asked for; preadAll goes on from there.
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

long long FileAccess::writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    for (;;) {
        ssize_t put = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (put >= 0 || errno != EINTR)
            return put;
    }
}

int FileAccess::syncData(int fd)
{
    // fdatasync also writes a changed file size, without which appended bytes could not be read
    // back after a power cut.
    while (::fdatasync(fd) != 0)
        if (errno != EINTR)
            return errno;
    return 0;
}

int FileAccess::syncFolder(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    int error = 0;
    while (::fsync(fd) != 0)
        if (errno != EINTR) {
            // Kept before the close below, which may change errno.
            error = errno;
            break;
        }
    ::close(fd);
    return error;
}

int FileAccess::truncate(int fd, std::uint64_t size)
{
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

std::optional<std::uint64_t> FileAccess::size(int fd)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}

std::optional<FileAccess::Identity> FileAccess::identity(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    // stat follows links, so a link and its target have the same identity.
    return Identity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

std::string FileAccess::ownership(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    char mode[8];
    // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file type:
    // 0100600 becomes "0600".
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return "it belongs to " + ownerName(st.st_uid, st.st_gid) + ", mode " + mode;
}

} // namespace quorvane
