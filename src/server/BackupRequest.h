#pragma once

#include "server/BackupKind.h"
#include "server/BackupOptions.h"
#include "server/BackupTarget.h"
#include "server/ServerStatement.h"
#include "server/VerifyRequest.h"

#include <optional>
#include <utility>

namespace quorvane {

// The step of the server's progress reports for work someone watches: the
// window's bar and the terminal's line move in steps small enough to show
// that the work goes on.
inline constexpr int kProgressStep = 5;

// Throws a DatabaseError of kind InvalidValue when `options` do not apply
// to `kind`: COPY_ONLY is for full and log backups (a differential one never
// moves the base of the next ones; the server would take it and ignore
// COPY_ONLY).
void requireOptionsFor(BackupKind kind, const BackupOptions& options);

// One backup as the server is asked for it: the target (checked when it was
// made), the kind, the options (checked against the kind when it is made,
// see requireOptionsFor) and, above 0, the percent step of the server's
// progress reports (STATS). It has finished when the server says the backup
// was processed; with options.verify, a read-back follows.
class BackupRequest {
public:
    explicit BackupRequest(BackupTarget target, BackupKind kind = BackupKind::Full, BackupOptions options = {},
                           int progressStep = 0)
        : target_(std::move(target)), kind_(kind), options_(options), progressStep_(progressStep)
    {
        requireOptionsFor(kind_, options_);
    }

    const BackupTarget& target() const { return target_; }
    BackupKind kind() const { return kind_; }
    const BackupOptions& options() const { return options_; }
    int progressStep() const { return progressStep_; }

    ServerStatement statement() const;
    // The read-back of the file written, when the options ask for one.
    std::optional<VerifyRequest> verification() const;

private:
    BackupTarget target_;
    BackupKind kind_;
    BackupOptions options_;
    int progressStep_;
};

} // namespace quorvane
