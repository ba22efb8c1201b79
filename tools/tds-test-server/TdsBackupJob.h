#pragma once

#include "SqlServerMessage.h"
#include "TdsBackupDevice.h"
#include "TdsServerState.h"
#include "TdsStatementContext.h"
#include "TsqlBackupStatement.h"

#include <chrono>
#include <optional>

namespace quorvane::test {

// Runs one BACKUP DATABASE or BACKUP LOG: checks the database, its recovery
// model and its backups so far, and the options; opens the device (a path it
// cannot create fails before any progress); sits out the configured delay
// (watching the connection for a cancel or a hang-up, and sending the
// progress STATS asks for as it goes); writes the backup set into the file
// (after the sets already there unless INIT or FORMAT) and into the
// catalog's history; and reports as SQL Server does. A cancel stops it
// before anything is written.
class TdsBackupJob {
public:
    explicit TdsBackupJob(TdsStatementContext& context);

    // Throws TdsAttentionReceived if the client cancels during the delay,
    // TdsConnectionClosed if the connection goes (or the drop fault is on).
    void run(const TsqlBackupStatement& statement);

private:
    void fail(const TsqlBackupStatement& statement, const SqlServerMessage& cause);
    std::optional<SqlServerMessage> refusal(const TsqlBackupStatement& statement,
                                            const std::optional<TdsCatalogDatabase>& database) const;
    std::optional<SqlServerMessage> planned(const TsqlBackupStatement& statement, TdsBackupSet& plan) const;
    // The sets the file will hold, the new one last; 0 or the Windows error.
    int write(const TsqlBackupStatement& statement, TdsBackupDevice& device, TdsBackupSet& set, bool damaged);
    void reportSuccess(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database,
                       const TdsBackupSet& set, double seconds);

    TdsStatementContext& context_;
    TdsServerState& state_;
    TdsTokenWriter& reply_;
};

} // namespace quorvane::test
