#pragma once

#include <string>

namespace quorvane::test {

// What a RESTORE VERIFYONLY statement asks for, with the T-SQL quoting removed.
struct TsqlVerifyStatement {
    std::string path; // UTF-8, the FROM DISK string
    bool checksum = false; // WITH CHECKSUM: the backup must carry checksums, and they are checked
    bool noChecksum = false; // WITH NO_CHECKSUM: checksums the backup carries are not checked
};

} // namespace quorvane::test
