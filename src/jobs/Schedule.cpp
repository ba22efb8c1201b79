#include "jobs/Schedule.h"

#include "errors/GeneralError.h"
#include "text/ControlCharacters.h"
#include "text/Utf8.h"

namespace quorvane {

namespace {

bool isAsciiAlphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool isSafeName(const std::string& name)
{
    if (name.empty() || name.size() > Schedule::kLongestName || !isAsciiAlphanumeric(name.front()))
        return false;
    for (const char c : name)
        if (!isAsciiAlphanumeric(c) && c != '-' && c != '_')
            return false;
    return true;
}

void checkWord(const std::string& word, std::size_t place)
{
    if (!isValidUtf8(word))
        throw GeneralError({.kind = ErrorKind::InvalidValue,
                            .problem = Problem::ScheduledWordNotUtf8,
                            .number = static_cast<std::int64_t>(place)});
    if (const auto control = firstControlCharacter(word))
        throw GeneralError({.kind = ErrorKind::InvalidValue,
                            .problem = Problem::ScheduledWordHasControl,
                            .number = *control,
                            .limit = place});
}

} // namespace

void Schedule::check() const
{
    if (!isSafeName(name))
        throw GeneralError({.kind = ErrorKind::InvalidValue,
                            .problem = Problem::ScheduleNameInvalid,
                            .value = name,
                            .limit = kLongestName});
    if (command.empty() || command.front().empty())
        throw GeneralError(
            {.kind = ErrorKind::InvalidValue, .problem = Problem::ScheduledProgramNotAbsolute, .value = ""});
    for (std::size_t place = 0; place < command.size(); ++place)
        checkWord(command[place], place);
}

} // namespace quorvane
