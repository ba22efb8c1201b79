#include "server/BackupTargetCheck.h"

#include "errors/DatabaseError.h"
#include "text/Utf8.h"

#include <optional>
#include <string_view>

namespace quorvane {

namespace {

// SQL Server's limit for the name of a database (sysname), in UTF-16 units.
constexpr std::size_t kMaxNameUnits = 128;

// The code points of text already known to be valid UTF-8.
template <typename Visit>
void forEachCodePoint(std::string_view utf8, Visit visit)
{
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t point = length == 1   ? lead
                         : length == 2 ? (lead & 0x1Fu)
                         : length == 3 ? (lead & 0x0Fu)
                                       : (lead & 0x07u);
        for (std::size_t n = 1; n < length; ++n)
            point = (point << 6) | (static_cast<unsigned char>(utf8[i + n]) & 0x3Fu);
        visit(point);
        i += length;
    }
}

bool isControl(char32_t point) { return point < 0x20 || (point >= 0x7F && point <= 0x9F); }

// `notUtf8` and `control` say which text was refused, and why.
void checkText(const std::string& text, Problem notUtf8, Problem control)
{
    if (!isValidUtf8(text))
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = notUtf8});
    std::optional<char32_t> found;
    forEachCodePoint(text, [&](char32_t point) {
        if (!found && isControl(point))
            found = point;
    });
    if (found)
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = control, .number = *found});
}

std::size_t utf16Units(const std::string& utf8)
{
    std::size_t units = 0;
    forEachCodePoint(utf8, [&](char32_t point) { units += point > 0xFFFF ? 2 : 1; });
    return units;
}

} // namespace

void checkBackupTarget(const std::string& database, const std::string& path)
{
    checkText(database, Problem::DatabaseNameNotUtf8, Problem::DatabaseNameHasControl);
    if (const std::size_t units = utf16Units(database); units > kMaxNameUnits)
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .problem = Problem::DatabaseNameTooLong,
                             .number = static_cast<std::int64_t>(units),
                             .limit = kMaxNameUnits});
    checkText(path, Problem::BackupPathNotUtf8, Problem::BackupPathHasControl);
}

} // namespace quorvane
