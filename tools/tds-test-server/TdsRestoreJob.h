#pragma once

#include "SqlServerMessage.h"
#include "TdsBackupFile.h"
#include "TdsCatalogDatabase.h"
#include "TdsStatementContext.h"
#include "TsqlRestoreStatement.h"

#include <optional>
#include <vector>

namespace quorvane::test {

// Runs one RESTORE DATABASE or RESTORE LOG as SQL Server plans and runs it:
// reads the backup set, checks it against the database it goes into (the
// one it was taken of, or WITH REPLACE; the tail of the log backed up; the
// files free or moved; a differential on its base; a log backup that joins
// the LSNs restored so far), sits out the backup delay with STATS, and
// leaves the database online (RECOVERY) or restoring (NORECOVERY, or a
// STOPAT beyond the set). RESTORE DATABASE <db> WITH RECOVERY alone brings a
// restoring database online. A full restore cancelled or cut off half-way
// leaves the database restoring.
class TdsRestoreJob {
public:
    explicit TdsRestoreJob(TdsStatementContext& context);

    // Throws as TdsProgressWait does while the restore runs.
    void run(const TsqlRestoreStatement& statement);

private:
    void fail(const TsqlRestoreStatement& statement, const std::vector<SqlServerMessage>& causes);
    void recoverOnly(const TsqlRestoreStatement& statement);
    std::optional<SqlServerMessage> unreadable(const TsqlRestoreStatement& statement,
                                               const TdsBackupFile::Reading& file) const;
    std::vector<SqlServerMessage> fullRefusals(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                                               const std::optional<TdsCatalogDatabase>& target,
                                               std::vector<TdsDatabaseFile>& files) const;
    std::optional<SqlServerMessage> sequenceRefusal(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                                                    const std::optional<TdsCatalogDatabase>& target) const;
    // Whether the restore stops short of the set's end (STOPAT past it).
    bool stopsBefore(const TsqlRestoreStatement& statement, const TdsBackupSet& set) const;
    void apply(const TsqlRestoreStatement& statement, const TdsBackupSet& set, std::optional<TdsCatalogDatabase> target,
               const std::vector<TdsDatabaseFile>& files);
    void interrupted(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                     const std::optional<TdsCatalogDatabase>& target, const std::vector<TdsDatabaseFile>& files);
    void report(const TsqlRestoreStatement& statement, const TdsBackupSet& set,
                const std::vector<TdsDatabaseFile>& files, double seconds);

    TdsStatementContext& context_;
};

} // namespace quorvane::test
