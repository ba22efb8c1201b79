#pragma once

#include <optional>
#include <string>

namespace quorvane::test {

// What a SET statement changes that the test server keeps.
struct TsqlSetStatement {
    std::optional<bool> quotedIdentifier; // SET QUOTED_IDENTIFIER ON|OFF
    std::optional<std::string> language; // SET LANGUAGE <name>, UTF-8, as written
};

} // namespace quorvane::test
