#pragma once

#include <chrono>
#include <cstdint>

namespace quorvane {

// Byte-range locks on the table file that every running copy of the program
// honours and that the system drops when a process ends, however it ends.
//
// On Linux they are open-file-description locks: they belong to the opened
// file, not to the process, so two separate opens of the file conflict even
// within one process, a descriptor duplicated or inherited shares its
// original's locks, and closing the last descriptor of an opening releases
// them. On Windows they are LockFileEx locks on the file's handle.
//
// Ranges may lie beyond the end of the file; `length` must not be 0.
class RecordLock {
public:
    // Takes the lock if no other opening holds a conflicting one; false if one
    // does. Never waits.
    static bool tryLockExclusive(int fd, std::uint64_t offset, std::uint64_t length);

    // Wait until the lock can be taken, at most `patience`; false if it
    // still could not be taken then. The wait is bounded so that a holder
    // that hangs (or a file system that stalls) cannot stall us for ever.
    static bool lockExclusiveWithin(int fd, std::uint64_t offset, std::uint64_t length,
                                    std::chrono::milliseconds patience);
    static bool lockSharedWithin(int fd, std::uint64_t offset, std::uint64_t length,
                                 std::chrono::milliseconds patience);

    static void unlock(int fd, std::uint64_t offset, std::uint64_t length);

private:
    enum class Kind { Shared, Exclusive, Unlock };
    static bool lockWithin(int fd, Kind kind, std::uint64_t offset, std::uint64_t length,
                           std::chrono::milliseconds patience);
    // The one place that differs between platforms. Never waits: false when
    // a conflicting lock is held; other failures throw DatabaseError.
    static bool apply(int fd, Kind kind, std::uint64_t offset, std::uint64_t length);
};

} // namespace quorvane
