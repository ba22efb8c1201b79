#include "server/BackupTarget.h"

#include "errors/DatabaseError.h"
#include "text/ControlCharacters.h"
#include "text/Utf8.h"

#include <utility>

namespace quorvane {

namespace {

// SQL Server's limit for the name of a database (sysname), in UTF-16 units.
constexpr std::size_t kMaxNameUnits = 128;

// `notUtf8` and `control` say which text was refused, and why.
void checkText(const std::string& text, Problem notUtf8, Problem control)
{
    if (!isValidUtf8(text))
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = notUtf8});
    if (const auto found = firstControlCharacter(text))
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = control, .number = *found});
}

// Of text already known to be valid UTF-8.
std::size_t utf16Units(const std::string& utf8)
{
    std::size_t units = 0;
    for (std::size_t at = 0; at < utf8.size();) {
        const Utf8CodePoint point = readUtf8(utf8, at);
        units += point.value > 0xFFFF ? 2 : 1;
        at += point.length;
    }
    return units;
}

} // namespace

BackupTarget::BackupTarget(std::string database, std::string path)
    : database_(std::move(database)), path_(std::move(path))
{
    checkText(database_, Problem::DatabaseNameNotUtf8, Problem::DatabaseNameHasControl);
    if (const std::size_t units = utf16Units(database_); units > kMaxNameUnits)
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .problem = Problem::DatabaseNameTooLong,
                             .number = static_cast<std::int64_t>(units),
                             .limit = kMaxNameUnits});
    checkText(path_, Problem::BackupPathNotUtf8, Problem::BackupPathHasControl);
}

} // namespace quorvane
