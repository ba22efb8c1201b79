#pragma once

#include <string>
#include <string_view>

namespace quorvane {

// Capitals and small letters of ASCII alone, whatever the process's locale:
// dBase's field and tag names and SQL Server's system names are ASCII, and
// the C library's case functions follow the locale (a Turkish one has no
// small 'i' for 'I'; Windows' runtime may refuse to compare at all under a
// locale it does not know, as the one a window's toolkit sets).
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) noexcept;
std::string inAsciiCapitals(std::string_view text);

} // namespace quorvane
