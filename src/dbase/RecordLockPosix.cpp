#include "dbase/RecordLock.h"

#include "errors/DatabaseError.h"

#include <cerrno>
#include <fcntl.h>

namespace quorvane {

namespace {

[[noreturn]] void lockingFailed(int error)
{
    throw DatabaseError({.kind = ErrorKind::Io, .step = FileStep::LockTable, .systemError = error});
}

} // namespace

bool RecordLock::apply(int fd, Kind kind, std::uint64_t offset, std::uint64_t length)
{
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

} // namespace quorvane
