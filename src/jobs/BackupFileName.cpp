#include "jobs/BackupFileName.h"

#include "errors/DatabaseError.h"

#include <array>
#include <cstdio>
#include <string_view>

namespace quorvane {
namespace {

constexpr std::string_view kDatabase = "{database}";
constexpr std::string_view kType = "{type}";
constexpr std::string_view kDate = "{date}";
constexpr std::string_view kTime = "{time}";

// Characters Windows refuses in a file name, the path separators of both
// systems among them.
constexpr std::string_view kNotInFileNames = "\\/:*?\"<>|";

std::string formatted(const char* format, const std::tm& start)
{
    char text[16];
    std::strftime(text, sizeof text, format, &start);
    return text;
}

} // namespace

void requireFileNamePart(const std::string& database, Problem problem)
{
    std::string refused;
    const std::size_t at = database.find_first_of(kNotInFileNames);
    if (at != std::string::npos)
        refused = database.substr(at, 1);
    else if (database == "." || database == "..")
        refused = database;
    else
        return;
    throw DatabaseError(
        Failure{.kind = ErrorKind::InvalidValue, .name = refused, .problem = problem, .value = database});
}

bool namesEachDatabase(const std::string& pattern) { return pattern.find(kDatabase) != std::string::npos; }

const char* typeWord(BackupKind kind)
{
    if (kind == BackupKind::Differential)
        return "diff";
    return kind == BackupKind::Log ? "log" : "full";
}

std::string backupFileName(const std::string& pattern, const std::string& database, BackupKind kind,
                           const std::tm& start)
{
    if (namesEachDatabase(pattern))
        requireFileNamePart(database, Problem::DatabaseNameNotForFileName);
    const std::string_view text = pattern;
    std::string name;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::string_view rest = text.substr(i);
        if (rest.starts_with(kDatabase)) {
            name += database;
            i += kDatabase.size();
        } else if (rest.starts_with(kType)) {
            name += typeWord(kind);
            i += kType.size();
        } else if (rest.starts_with(kDate)) {
            name += formatted("%Y-%m-%d", start);
            i += kDate.size();
        } else if (rest.starts_with(kTime)) {
            name += formatted("%H%M%S", start);
            i += kTime.size();
        } else {
            name += text[i++];
        }
    }
    return name;
}

} // namespace quorvane
