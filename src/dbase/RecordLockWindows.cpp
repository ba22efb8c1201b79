#include "dbase/RecordLock.h"

#include "errors/DatabaseError.h"

#include <io.h>
#include <string>
#include <system_error>
#include <windows.h>

namespace quorvane {

namespace {

// Windows' own words for why: its error numbers are no errno.
[[noreturn]] void lockingFailed(const std::string& reason)
{
    throw DatabaseError({.kind = ErrorKind::Io, .step = FileStep::LockTable, .detail = reason});
}

} // namespace

// Windows locks do not merge or convert: a range locked twice must be unlocked
// twice, and unlocking must name exactly the range that was locked.
bool RecordLock::apply(int fd, Kind kind, std::uint64_t offset, std::uint64_t length)
{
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

} // namespace quorvane
