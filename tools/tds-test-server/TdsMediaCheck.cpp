#include "TdsMediaCheck.h"

#include "SqlServerMessages.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"

namespace quorvane::test {

void TdsMediaCheck::fail(TdsStatementContext& context, const std::string& statement, const SqlServerMessage& cause)
{
    context.reply.message(cause);
    context.reply.message(SqlServerMessages::terminating(statement));
    context.reply.done(TdsTokenWriter::kDoneError, 0, 0);
}

std::optional<TdsBackupFile::Reading> TdsMediaCheck::read(TdsStatementContext& context, const std::string& statement,
                                                          const std::string& path, int file)
{
    std::optional<SqlServerMessage> cause;
    TdsBackupFile::Reading reading;
    if (!context.session.sysadmin) {
        cause = SqlServerMessages::createDatabaseDenied();
    } else {
        reading = TdsBackupFile::read(path);
        if (reading.windowsError != 0)
            cause = SqlServerMessages::cannotOpenBackupDevice(path, reading.windowsError, 2);
        else if (reading.condition == TdsBackupFile::Condition::NotABackup || reading.sets.empty())
            cause = SqlServerMessages::mediaFamilyIncorrectlyFormed(path);
        else if (file > static_cast<int>(reading.sets.size()))
            cause = SqlServerMessages::of(4038, {std::to_string(file), path});
    }
    if (!cause)
        return reading;
    fail(context, statement, *cause);
    return std::nullopt;
}

} // namespace quorvane::test
