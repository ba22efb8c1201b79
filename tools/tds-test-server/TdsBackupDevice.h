#pragma once

#include <string>

namespace quorvane::test {

// A backup's disk file, opened when the backup starts, as SQL Server opens
// its device before it reports any progress: a path it cannot create fails
// at once. A backup that does not finish leaves a new file uncreated and an
// old one as it was.
class TdsBackupDevice {
public:
    TdsBackupDevice() = default;
    ~TdsBackupDevice();
    TdsBackupDevice(const TdsBackupDevice&) = delete;
    TdsBackupDevice& operator=(const TdsBackupDevice&) = delete;

    // 0 on success, else the Windows error SQL Server would quote.
    int open(const std::string& path);
    // Replaces the file's content; 0 on success, else the Windows error
    // (112 for a full disk).
    int write(const std::string& content);

private:
    std::string path_;
    int fd_ = -1;
};

} // namespace quorvane::test
