#include "TsqlHistoryQuery.h"

namespace quorvane::test {

std::string TsqlHistoryQuery::database() const
{
    for (const Condition& condition : conditions)
        if (condition.column == "DATABASE_NAME" && !condition.negated && condition.values.size() == 1)
            return condition.values.front();
    return {};
}

} // namespace quorvane::test
