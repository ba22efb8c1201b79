#pragma once

#include "TdsBackupSet.h"

#include <string>
#include <vector>

namespace quorvane::test {

// The file a backup writes: its media holds one or more backup sets (a
// backup WITH NOINIT, the default, appends one; INIT or FORMAT start the
// media again), each a few lines of text naming the database and how and
// when it was taken, all sealed by a checksum so that verification can tell
// a file this server wrote, and nobody changed since, from one that was
// damaged or is no backup at all.
class TdsBackupFile {
public:
    enum class Condition { Intact, NotABackup, Damaged };
    struct Reading {
        int windowsError = 0; // the file could not be opened: the Windows error SQL Server would quote
        Condition condition = Condition::NotABackup;
        std::vector<TdsBackupSet> sets; // as far as they could be read, in position order
    };

    // The file's bytes for these sets. `damaged` writes a seal that does not
    // match, as a disk that corrupted it would.
    static std::string text(const std::vector<TdsBackupSet>& sets, bool damaged);
    static Reading read(const std::string& path);
    // The Windows error for an errno of a failed open, write or read:
    // 2 no such file, 3 no such folder, 5 access denied, 112 disk full.
    static int windowsErrorFor(int error, const std::string& path);
};

} // namespace quorvane::test
