#include "dbase/RecordLock.h"

#include "errors/DatabaseError.h"

#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#endif

namespace quorvane {

namespace {

// Both platforms take 63-bit offsets at most (off_t is signed); a range past
// that, or an empty one (which fcntl reads as "to the end of the file"), is a
// mistake of the caller.
void checkRange(std::uint64_t offset, std::uint64_t length)
{
    constexpr auto limit = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (length == 0 || offset > limit || length > limit - offset)
        throw std::invalid_argument("RecordLock: range " + std::to_string(offset) + "+" +
                                    std::to_string(length) + " cannot be locked");
}

[[noreturn]] void lockingFailed(const std::string& reason)
{
    throw DatabaseError("Locking part of the table failed: " + reason + ".");
}

} // namespace

bool RecordLock::tryLockExclusive(int fd, std::uint64_t offset, std::uint64_t length)
{
    return apply(fd, Kind::Exclusive, false, offset, length);
}

void RecordLock::lockExclusive(int fd, std::uint64_t offset, std::uint64_t length)
{
    apply(fd, Kind::Exclusive, true, offset, length);
}

void RecordLock::lockShared(int fd, std::uint64_t offset, std::uint64_t length)
{
    apply(fd, Kind::Shared, true, offset, length);
}

void RecordLock::unlock(int fd, std::uint64_t offset, std::uint64_t length)
{
    apply(fd, Kind::Unlock, false, offset, length);
}

#ifdef _WIN32

// Windows locks do not merge or convert: a range locked twice must be unlocked
// twice, and unlocking must name exactly the range that was locked.
bool RecordLock::apply(int fd, Kind kind, bool wait, std::uint64_t offset, std::uint64_t length)
{
    checkRange(offset, length);
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE)
        lockingFailed("the file is not open");
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const auto lengthLow = static_cast<DWORD>(length);
    const auto lengthHigh = static_cast<DWORD>(length >> 32);

    BOOL done = FALSE;
    if (kind == Kind::Unlock) {
        done = UnlockFileEx(handle, 0, lengthLow, lengthHigh, &where);
    } else {
        DWORD flags = kind == Kind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0;
        if (!wait)
            flags |= LOCKFILE_FAIL_IMMEDIATELY;
        done = LockFileEx(handle, flags, 0, lengthLow, lengthHigh, &where);
    }
    if (done)
        return true;
    const DWORD failure = GetLastError();
    if (!wait && failure == ERROR_LOCK_VIOLATION)
        return false;
    lockingFailed(std::system_category().message(static_cast<int>(failure)));
}

#else

bool RecordLock::apply(int fd, Kind kind, bool wait, std::uint64_t offset, std::uint64_t length)
{
    checkRange(offset, length);
    struct flock lock {};
    lock.l_type = static_cast<short>(kind == Kind::Shared ? F_RDLCK : kind == Kind::Exclusive ? F_WRLCK : F_UNLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0; // required for open-file-description locks
    const int command = wait ? F_OFD_SETLKW : F_OFD_SETLK;
    for (;;) {
        if (fcntl(fd, command, &lock) == 0)
            return true;
        if (errno == EINTR) // a signal cut the wait short: keep waiting
            continue;
        if (!wait && (errno == EAGAIN || errno == EACCES))
            return false;
        lockingFailed(std::system_category().message(errno));
    }
}

#endif

} // namespace quorvane
