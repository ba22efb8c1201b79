#pragma once

#include <string>

namespace quorvane::test {

// The file a backup writes: a few lines of text naming the database and how
// it was taken, sealed by a checksum of those lines so that verification can
// tell a file this server wrote, and nobody changed since, from one that was
// damaged or is no backup at all.
class TdsBackupFile {
public:
    struct Contents {
        std::string database; // UTF-8, the database's own name
        bool checksums = false; // taken WITH CHECKSUM
        bool compressed = false;
        bool copyOnly = false;
    };
    enum class Condition { Intact, NotABackup, Damaged };
    struct Reading {
        int windowsError = 0; // the file could not be opened: the Windows error SQL Server would quote
        Condition condition = Condition::NotABackup;
        Contents contents; // as far as it could be read
    };

    // 0 on success, else the Windows error SQL Server would quote. `damaged`
    // writes a seal that does not match, as a disk that corrupted it would.
    static int write(const std::string& path, const Contents& contents, bool damaged);
    static Reading read(const std::string& path);
    // The Windows error for an errno of a failed open, write or read.
    static int windowsErrorFor(int error);
};

} // namespace quorvane::test
