#include "server/BackupStatement.h"

#include "server/TsqlText.h"

#include <cstddef>

namespace quorvane {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

// The character that closes quoted text opened by `c`, or 0 when `c` opens none.
char closerOf(char c)
{
    switch (c) {
    case '\'':
        return '\'';
    case '"':
        return '"';
    case '[':
        return ']';
    default:
        return 0;
    }
}

// Copies the quoted text that starts at text[i] (its opening mark) to `out`
// unchanged and answers the index just after it. A doubled closer inside is
// an escape and does not end it; unclosed text runs to the end.
std::size_t copyQuoted(const std::string& text, std::size_t i, std::string& out)
{
    const char closer = closerOf(text[i]);
    out += text[i++];
    while (i < text.size()) {
        const char c = text[i++];
        out += c;
        if (c != closer)
            continue;
        if (i < text.size() && text[i] == closer) {
            out += text[i++];
            continue;
        }
        break;
    }
    return i;
}

} // namespace

std::vector<std::string> backupStatementLines(const std::string& database, const std::string& path, int statsPercent)
{
    return backupStatementLines(database, path, BackupKind::Full, BackupOptions{}, statsPercent);
}

std::vector<std::string> backupStatementLines(const std::string& database, const std::string& path, BackupKind kind,
                                              const BackupOptions& options, int statsPercent)
{
    std::vector<std::string> clauses = kindClauses(kind);
    if (options.verify)
        clauses.emplace_back("CHECKSUM");
    if (options.copyOnly)
        clauses.emplace_back("COPY_ONLY");
    if (options.compress)
        clauses.emplace_back("COMPRESSION");
    if (statsPercent > 0)
        clauses.push_back("STATS = " + std::to_string(statsPercent));
    return {
        std::string("BACKUP ") + backedUpPart(kind) + " " + bracketedName(database),
        "TO DISK = " + unicodeLiteral(path),
        withClause(clauses) + ";",
    };
}

std::vector<std::string> verifyStatementLines(const std::string& path)
{
    return {"RESTORE VERIFYONLY", "FROM DISK = " + unicodeLiteral(path), "WITH CHECKSUM;"};
}

std::string statementAsSent(const std::vector<std::string>& lines)
{
    std::string joined;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        if (n > 0)
            joined += '\n';
        joined += lines[n];
    }

    std::string out;
    out.reserve(joined.size());
    // Which written characters stand outside quoted text: only those may be
    // trimmed at the end, never a name's or a path's own.
    std::vector<bool> plain;
    std::size_t i = 0;
    while (i < joined.size()) {
        const char c = joined[i];
        if (closerOf(c) != 0) {
            i = copyQuoted(joined, i, out);
            plain.resize(out.size(), false);
        } else if (isBlank(c)) {
            while (i < joined.size() && isBlank(joined[i]))
                ++i;
            if (!out.empty()) {
                out += ' ';
                plain.push_back(true);
            }
        } else {
            out += c;
            plain.push_back(true);
            ++i;
        }
    }

    const auto dropTrailing = [&](char c) {
        const bool found = !out.empty() && plain.back() && out.back() == c;
        if (found) {
            out.pop_back();
            plain.pop_back();
        }
        return found;
    };
    dropTrailing(' ');
    if (dropTrailing(';'))
        dropTrailing(' ');
    return out;
}

} // namespace quorvane
