#include "TsqlBackupStatement.h"

#include <algorithm>

namespace quorvane::test {

bool TsqlBackupStatement::hasOption(const std::string& upperName) const
{
    return std::find(options.begin(), options.end(), upperName) != options.end();
}

} // namespace quorvane::test
