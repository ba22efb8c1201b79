#pragma once

#include "SqlServerMessage.h"
#include "TdsServerState.h"
#include "TsqlBackupStatement.h"

#include <optional>

namespace quorvane::test {

class TdsPacketChannel;
class TdsTokenWriter;

// Runs one BACKUP DATABASE: checks the database and the options, sits out the configured
// delay (while watching the connection for a cancel or a hang-up, and
// sending the progress STATS asks for as it goes), writes a small file
// naming the database, and reports as SQL Server does. A cancel stops it
// before the file is written.
class TdsBackupJob {
public:
    TdsBackupJob(TdsServerState& state, TdsPacketChannel& channel);

    // Throws TdsAttentionReceived if the client cancels during the delay,
    // TdsConnectionClosed if the connection goes (or the drop fault is on).
    void run(const TsqlBackupStatement& statement, TdsTokenWriter& reply);

private:
    void fail(const TsqlBackupStatement& statement, TdsTokenWriter& reply, const SqlServerMessage& cause);
    void sitOut(std::chrono::milliseconds delay, int statsPercent, TdsTokenWriter& reply);
    void sendProgress(int percent, TdsTokenWriter& reply);
    std::optional<SqlServerMessage> refusal(const TsqlBackupStatement& statement,
                                            const std::optional<TdsDatabase>& database) const;
    // 0 on success, else the Windows error SQL Server would quote.
    static int writeFile(const TsqlBackupStatement& statement, const TdsDatabase& database, bool damaged);
    static void reportSuccess(const TdsDatabase& database, double seconds, int statsPercent, TdsTokenWriter& reply);

    TdsServerState& state_;
    TdsPacketChannel& channel_;
};

} // namespace quorvane::test
