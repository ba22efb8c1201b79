#pragma once

#include "server/BackupKind.h"
#include "server/BackupTarget.h"
#include "server/RestoreOptions.h"
#include "server/ServerStatement.h"

#include <utility>

namespace quorvane {

// One restore as the server is asked for it: the database restored into
// and the backup file read (a target checked when it was made), the kind of
// the backup set restored, the options and, above 0, the percent step of
// the server's progress reports (STATS). It has finished when the server
// says the restore was processed (3014, "RESTORE DATABASE successfully
// processed N pages ..."), which a late cancel cannot undo.
class RestoreRequest {
public:
    RestoreRequest(BackupTarget target, BackupKind kind, RestoreOptions options = {}, int progressStep = 0)
        : target_(std::move(target)), kind_(kind), options_(std::move(options)), progressStep_(progressStep)
    {
    }

    // What brings `database`, left restoring by the restores before,
    // online: RESTORE DATABASE [database] WITH RECOVERY. The target's file
    // is empty.
    static RestoreRequest recoveryOf(const std::string& database);

    const BackupTarget& target() const { return target_; }
    BackupKind kind() const { return kind_; }
    const RestoreOptions& options() const { return options_; }
    bool recoveryOnly() const { return recoveryOnly_; }

    ServerStatement statement() const;

private:
    BackupTarget target_;
    BackupKind kind_;
    RestoreOptions options_;
    int progressStep_;
    bool recoveryOnly_ = false;
};

} // namespace quorvane
