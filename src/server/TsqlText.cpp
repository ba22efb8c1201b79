#include "server/TsqlText.h"

namespace quorvane {
namespace {

// Every `mark` in `text` written twice: the escape of the delimiter inside
// T-SQL's own quoting.
std::string doubled(const std::string& text, char mark)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        out += c;
        if (c == mark)
            out += c;
    }
    return out;
}

} // namespace

std::string bracketedName(const std::string& name) { return "[" + doubled(name, ']') + "]"; }

std::string unicodeLiteral(const std::string& text) { return "N'" + doubled(text, '\'') + "'"; }

std::string withClause(const std::vector<std::string>& clauses)
{
    std::string with = "WITH";
    for (std::size_t n = 0; n < clauses.size(); ++n)
        with += (n == 0 ? " " : ", ") + clauses[n];
    return with;
}

} // namespace quorvane
