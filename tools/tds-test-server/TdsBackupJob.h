#pragma once

#include "SqlServerMessage.h"
#include "TdsServerState.h"
#include "TdsStatementContext.h"
#include "TsqlBackupStatement.h"

#include <optional>

namespace quorvane::test {

// Runs one BACKUP DATABASE: checks the database and the options, sits out the configured
// delay (while watching the connection for a cancel or a hang-up, and
// sending the progress STATS asks for as it goes), writes a small file
// naming the database, and reports as SQL Server does. A cancel stops it
// before the file is written.
class TdsBackupJob {
public:
    explicit TdsBackupJob(TdsStatementContext& context);

    // Throws TdsAttentionReceived if the client cancels during the delay,
    // TdsConnectionClosed if the connection goes (or the drop fault is on).
    void run(const TsqlBackupStatement& statement);

private:
    void fail(const TsqlBackupStatement& statement, const SqlServerMessage& cause);
    void sitOut(std::chrono::milliseconds delay, int statsPercent);
    void sendProgress(int percent);
    std::optional<SqlServerMessage> refusal(const TsqlBackupStatement& statement,
                                            const std::optional<TdsCatalogDatabase>& database) const;
    // 0 on success, else the Windows error SQL Server would quote.
    static int writeFile(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database, bool damaged);
    void reportSuccess(const TdsCatalogDatabase& database, double seconds, int statsPercent);
    void record(const TsqlBackupStatement& statement, const TdsCatalogDatabase& database,
                std::chrono::system_clock::time_point started);

    TdsStatementContext& context_;
    TdsServerState& state_;
    TdsTokenWriter& reply_;
};

} // namespace quorvane::test
