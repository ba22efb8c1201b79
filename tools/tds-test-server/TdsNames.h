#pragma once

#include <string>

namespace quorvane::test {

// Names of databases and logins compare as under SQL Server's default
// collation, which ignores case.
class TdsNames {
public:
    static bool same(const std::string& a, const std::string& b);
    // Before `b` in the order of that collation (ORDER BY name).
    static bool before(const std::string& a, const std::string& b);
    // Case folding for ASCII and Latin-1 letters, which is what test names use.
    static std::u16string folded(const std::string& utf8);
};

} // namespace quorvane::test
