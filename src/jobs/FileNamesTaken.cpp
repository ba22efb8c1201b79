#include "jobs/FileNamesTaken.h"

#include "errors/DatabaseError.h"
#include "server/BackupTarget.h"
#include "text/Utf8.h"

namespace quorvane {
namespace {

// A capital letter of ASCII or of Latin-1's accented ones (not the
// multiplication sign), as its small letter.
char32_t smallLetter(char32_t point)
{
    const bool ascii = point >= U'A' && point <= U'Z';
    const bool latin1 = point >= 0xC0 && point <= 0xDE && point != 0xD7;
    return ascii || latin1 ? point + 0x20 : point;
}

std::string folded(const std::string& name)
{
    std::string out;
    for (std::size_t at = 0; at < name.size();) {
        const Utf8CodePoint point = readUtf8(name, at);
        appendUtf8(out, smallLetter(point.value));
        at += point.length;
    }
    return out;
}

} // namespace

void FileNamesTaken::claim(const BackupTarget& target)
{
    const auto [taken, isNew] = databaseOf_.try_emplace(folded(target.path()), target.database());
    if (isNew || taken->second == target.database())
        return;
    throw DatabaseError({.kind = ErrorKind::InvalidValue,
                         .file = target.path(),
                         .name = taken->second,
                         .problem = Problem::FileNameTakenInOtherCase,
                         .value = target.database()});
}

} // namespace quorvane
