#pragma once

namespace quorvane {

// What a backup asks of the server beyond the plain full backup. All off is
// the plain statement, as it always was.
struct BackupOptions {
    // Taken WITH CHECKSUM, then read back by the server (RESTORE VERIFYONLY
    // ... WITH CHECKSUM) on the same connection: a file that was written but
    // cannot be read back is a failure of its own.
    bool verify = false;
    // COPY_ONLY: an extra full backup that leaves the base of the site's
    // differential backups where it was.
    bool copyOnly = false;
    // COMPRESSION: an edition without it refuses in its own words.
    bool compress = false;
    // Once written (and read back), the backup is restored under a scratch
    // name, checked with DBCC CHECKDB and dropped: proof that the database
    // comes back, not only that the file reads.
    bool testRestore = false;

    bool any() const { return verify || copyOnly || compress || testRestore; }
    bool operator==(const BackupOptions&) const = default;
};

} // namespace quorvane
