#pragma once

#include "TdsTestServer.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// What CREATE, ALTER or DROP DATABASE asks for.
struct TsqlDatabaseChange {
    std::vector<std::string> databases; // UTF-8; DROP may name several
    bool ifExists = false; // DROP DATABASE IF EXISTS
    std::optional<TdsRecoveryModel> recoveryModel; // ALTER ... SET RECOVERY
    std::optional<TdsDatabaseState> state; // ALTER ... SET ONLINE | OFFLINE
    std::optional<bool> singleUser; // ALTER ... SET SINGLE_USER | MULTI_USER
    std::string snapshotOf; // CREATE DATABASE ... AS SNAPSHOT OF <source>
};

} // namespace quorvane::test
