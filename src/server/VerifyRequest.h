#pragma once

#include "server/BackupTarget.h"
#include "server/ServerStatement.h"

#include <utility>

namespace quorvane {

// The server's read-back of the backup just written to the target's file,
// checking every page's checksum:
//   RESTORE VERIFYONLY FROM DISK = N'path' WITH CHECKSUM
// It has finished when the server says the backup set is valid.
class VerifyRequest {
public:
    explicit VerifyRequest(BackupTarget target) : target_(std::move(target)) {}

    // The database backed up, named by a failure of the read-back, and the file.
    const BackupTarget& target() const { return target_; }
    ServerStatement statement() const;

private:
    BackupTarget target_;
};

} // namespace quorvane
