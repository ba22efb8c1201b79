#include "TsqlBackupStatement.h"

#include <algorithm>

namespace quorvane::test {

bool TsqlBackupStatement::hasOption(const std::string& upperName) const
{
    return std::find(options.begin(), options.end(), upperName) != options.end();
}

char TsqlBackupStatement::type() const { return log ? 'L' : hasOption("DIFFERENTIAL") ? 'I' : 'D'; }

std::string TsqlBackupStatement::statementName() const { return log ? "BACKUP LOG" : "BACKUP DATABASE"; }

} // namespace quorvane::test
