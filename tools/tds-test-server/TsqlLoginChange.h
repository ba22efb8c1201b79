#pragma once

#include <optional>
#include <string>

namespace quorvane::test {

// What CREATE LOGIN, ALTER LOGIN, DROP LOGIN or ALTER SERVER ROLE asks for.
struct TsqlLoginChange {
    std::string login; // UTF-8
    std::optional<std::string> password;
    bool mustChange = false; // PASSWORD = '...' MUST_CHANGE
    std::optional<std::string> defaultDatabase;
    std::optional<std::string> defaultLanguage;
    std::optional<bool> sysadmin; // ALTER SERVER ROLE [sysadmin] ADD | DROP MEMBER
};

} // namespace quorvane::test
