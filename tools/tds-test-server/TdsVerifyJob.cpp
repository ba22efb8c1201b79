#include "TdsVerifyJob.h"

#include "SqlServerMessages.h"
#include "TdsTokenWriter.h"

namespace quorvane::test {

TdsVerifyJob::TdsVerifyJob(TdsServerState& state) : state_(state) {}

// In the order SQL Server meets them: opening the device, reading its media
// header, the backup set's header (which says whether it carries checksums),
// then the data. Checksums a backup carries are checked unless NO_CHECKSUM
// says not to; damage without them shows as a malformed media family.
std::optional<SqlServerMessage> TdsVerifyJob::problem(const TsqlVerifyStatement& statement,
                                                      const TdsBackupFile::Reading& file)
{
    if (file.windowsError != 0)
        return SqlServerMessages::cannotOpenBackupDevice(statement.path, file.windowsError, 2);
    if (file.condition == TdsBackupFile::Condition::NotABackup)
        return SqlServerMessages::mediaFamilyIncorrectlyFormed(statement.path);
    const bool checksums = !file.sets.empty() && file.sets.front().checksums;
    if (statement.checksum && !checksums)
        return SqlServerMessages::noChecksumInBackupSet();
    if (file.condition == TdsBackupFile::Condition::Damaged) {
        if (checksums && !statement.noChecksum)
            return SqlServerMessages::backupSetDamaged();
        return SqlServerMessages::mediaFamilyIncorrectlyFormed(statement.path);
    }
    return std::nullopt;
}

void TdsVerifyJob::run(const TsqlVerifyStatement& statement, TdsTokenWriter& reply)
{
    std::optional<SqlServerMessage> failure = problem(statement, TdsBackupFile::read(statement.path));
    state_.recordVerification({statement.path, statement.checksum, !failure});
    if (failure) {
        reply.message(*failure);
        reply.message(SqlServerMessages::verifyTerminating());
        reply.done(TdsTokenWriter::kDoneError, 0, 0);
        return;
    }
    reply.message(SqlServerMessages::backupSetValid());
    reply.done(0, 0, 0);
}

} // namespace quorvane::test
