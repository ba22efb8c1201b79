#pragma once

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

    // Wait until the lock can be taken.
    static void lockExclusive(int fd, std::uint64_t offset, std::uint64_t length);
    static void lockShared(int fd, std::uint64_t offset, std::uint64_t length);

    static void unlock(int fd, std::uint64_t offset, std::uint64_t length);

private:
    enum class Kind { Shared, Exclusive, Unlock };
    // The one place that differs between platforms. False when a conflicting
    // lock is held and `wait` is off; other failures throw DatabaseError.
    static bool apply(int fd, Kind kind, bool wait, std::uint64_t offset, std::uint64_t length);
};

} // namespace quorvane
