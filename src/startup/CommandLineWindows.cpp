#include "startup/CommandLine.h"

#include "text/Utf16.h"

#include <windows.h>

#include <shellapi.h>

namespace quorvane {

namespace {

std::u16string_view commandLine()
{
    static_assert(sizeof(wchar_t) == sizeof(char16_t));
    return reinterpret_cast<const char16_t*>(GetCommandLineW());
}

} // namespace

// argv would come from the C runtime's own splitting rules and the ANSI code
// page; the program's rules and full Unicode need the raw line.
std::vector<std::string> programArguments(int, char**)
{
    auto words = splitWindowsCommandLine(commandLine());
    if (!words.empty())
        words.erase(words.begin());
    return words;
}

std::vector<std::string> toolArguments(int, char**)
{
    int count = 0;
    LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words != nullptr && i < count; ++i)
        arguments.push_back(utf8FromUtf16(reinterpret_cast<const char16_t*>(words[i])));
    LocalFree(words);
    return arguments;
}

} // namespace quorvane
