#include "dbase/RecordLock.h"

#include "errors/DatabaseError.h"

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>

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

} // namespace

bool RecordLock::tryLockExclusive(int fd, std::uint64_t offset, std::uint64_t length)
{
    checkRange(offset, length);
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

void RecordLock::unlock(int fd, std::uint64_t offset, std::uint64_t length)
{
    checkRange(offset, length);
    apply(fd, Kind::Unlock, offset, length);
}

// Tries again and again, the pauses growing from a millisecond to a tenth of
// a second: neither platform's waiting call takes a time limit, and a holder
// keeps the table for a few writes only.
bool RecordLock::lockWithin(int fd, Kind kind, std::uint64_t offset, std::uint64_t length,
                            std::chrono::milliseconds patience)
{
    checkRange(offset, length);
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

} // namespace quorvane
