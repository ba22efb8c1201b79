#include "dbase/RecordLock.h"

#include "errors/DatabaseError.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>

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
        throw std::invalid_argument("RecordLock: range " + std::to_string(offset) + "+" + std::to_string(length) +
                                    " cannot be locked");
}

#ifdef _WIN32
// Windows' own words for why: its error numbers are no errno.
[[noreturn]] void lockingFailed(const std::string& reason)
{
    throw DatabaseError({.kind = ErrorKind::Io, .step = FileStep::LockTable, .detail = reason});
}
#else
[[noreturn]] void lockingFailed(int error)
{
    throw DatabaseError({.kind = ErrorKind::Io, .step = FileStep::LockTable, .systemError = error});
}
#endif

} // namespace

bool RecordLock::tryLockExclusive(int fd, std::uint64_t offset, std::uint64_t length)
{
    return apply(fd, Kind::Exclusive, offset, length);
}

bool RecordLock::lockExclusiveWithin(int fd, std::uint64_t offset, std::uint64_t length,
                                     std::chrono::milliseconds patience)
{
    return lockWithin(fd, Kind::Exclusive, offset, length, patience);
}

bool RecordLock::lockSharedWithin(int fd, std::uint64_t offset, std::uint64_t length,
                                  std::chrono::milliseconds patience)
{
    return lockWithin(fd, Kind::Shared, offset, length, patience);
}

void RecordLock::unlock(int fd, std::uint64_t offset, std::uint64_t length) { apply(fd, Kind::Unlock, offset, length); }

// Tries again and again, the pauses growing from a millisecond to a tenth of
// a second: neither platform's waiting call takes a time limit, and a holder
// keeps the table for a few writes only.
bool RecordLock::lockWithin(int fd, Kind kind, std::uint64_t offset, std::uint64_t length,
                            std::chrono::milliseconds patience)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + patience;
    std::chrono::microseconds pause{1000};
    for (;;) {
        if (apply(fd, kind, offset, length))
            return true;
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::microseconds{100000});
    }
}

#ifdef _WIN32

// Windows locks do not merge or convert: a range locked twice must be unlocked
// twice, and unlocking must name exactly the range that was locked.
bool RecordLock::apply(int fd, Kind kind, std::uint64_t offset, std::uint64_t length)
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
        DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
        if (kind == Kind::Exclusive)
            flags |= LOCKFILE_EXCLUSIVE_LOCK;
        done = LockFileEx(handle, flags, 0, lengthLow, lengthHigh, &where);
    }
    if (done)
        return true;
    const DWORD failure = GetLastError();
    if (failure == ERROR_LOCK_VIOLATION)
        return false;
    lockingFailed(std::system_category().message(static_cast<int>(failure)));
}

#else

bool RecordLock::apply(int fd, Kind kind, std::uint64_t offset, std::uint64_t length)
{
    checkRange(offset, length);
    struct flock lock {};
    lock.l_type = static_cast<short>(kind == Kind::Shared ? F_RDLCK : kind == Kind::Exclusive ? F_WRLCK : F_UNLCK);
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(offset);
    lock.l_len = static_cast<off_t>(length);
    lock.l_pid = 0; // required for open-file-description locks
    for (;;) {
        if (fcntl(fd, F_OFD_SETLK, &lock) == 0)
            return true;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EACCES)
            return false;
        lockingFailed(errno);
    }
}

#endif

} // namespace quorvane
