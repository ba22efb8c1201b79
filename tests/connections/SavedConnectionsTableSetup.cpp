#include "SavedConnectionsTableSetup.h"

#include "Fixtures.h"
#include "TempDir.h"

#include "connections/SavedConnectionsTable.h"

#include <gtest/gtest.h>

namespace quorvane::test {

void createTable(const TempDir& dir, const std::vector<std::string>& rows, std::vector<std::string> options)
{
    std::vector<std::string> args{"create", dir.path().string()};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(), rows.begin(), rows.end());
    OracleResult r = runOracle(args);
    ASSERT_EQ(r.status, 0) << r.err;
}

std::vector<std::string> descriptions(const SavedConnectionsTable& t)
{
    std::vector<std::string> out;
    for (int i = 0; i < t.presentedCount(); ++i)
        out.push_back(t.descriptionAt(i));
    return out;
}

void bindNewRowDefaults(SavedConnectionsTable& t)
{
    t.AfterInsert = [](SavedConnectionsTable& table) { table.setFieldInt("port", 0); };
}

} // namespace quorvane::test
