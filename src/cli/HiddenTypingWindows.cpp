#include "cli/HiddenTyping.h"

#include "dbase/SecureWipe.h"
#include "text/Utf8.h"

#include <io.h>
#include <string>
#include <utility>
#include <windows.h>

namespace quorvane::cli {

namespace {

// The console and its mode from before the prompt, for the Ctrl+C handler
// that puts them back: the console keeps a mode after the program ends.
HANDLE consoleAtPrompt = INVALID_HANDLE_VALUE;
DWORD modeBeforePrompt = 0;

BOOL WINAPI restoreConsole(DWORD)
{
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt);
    // Not handled: the program ends as it would have without us.
    return FALSE;
}

HANDLE consoleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

constexpr wchar_t kEndOfInput = 0x1A; // Ctrl+Z, the console's end of input

bool isHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends one code point to the secret in UTF-8, through a buffer on the
// stack that is wiped after.
void appendPoint(Secret& line, char32_t point)
{
    std::string bytes;
    appendUtf8(bytes, point);
    for (char c : bytes)
        line.push_back(c);
    secureWipe(bytes.data(), bytes.size());
}

// The console's characters, whatever its code page: UTF-16 units, one at a
// time, the pairs joined. A surrogate without its partner is kept as itself
// (not UTF-8), and the password's check refuses it.
bool readConsoleLine(HANDLE console, Secret& line)
{
    char32_t high = 0;
    for (;;) {
        wchar_t unit = 0;
        DWORD got = 0;
        const bool ended = !ReadConsoleW(console, &unit, 1, &got, nullptr) || got == 0 ||
                           (unit == kEndOfInput && line.empty() && high == 0);
        if (high != 0 && !ended && isLowSurrogate(unit)) {
            appendPoint(line, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
            high = 0;
            continue;
        }
        if (high != 0)
            appendPoint(line, std::exchange(high, 0));
        if (ended)
            return !line.empty();
        if (unit == L'\n')
            return true;
        if (isHighSurrogate(unit))
            high = unit;
        else
            appendPoint(line, unit);
    }
}

bool readByteLine(int fd, Secret& line)
{
    for (;;) {
        char c = 0;
        if (_read(fd, &c, 1) <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

} // namespace

struct HiddenTyping::Saved {};

HiddenTyping::HiddenTyping(int terminal) : saved_(std::make_unique<Saved>())
{
    consoleAtPrompt = consoleOf(terminal);
    GetConsoleMode(consoleAtPrompt, &modeBeforePrompt);
    SetConsoleCtrlHandler(restoreConsole, TRUE);
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

HiddenTyping::~HiddenTyping()
{
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt);
    SetConsoleCtrlHandler(restoreConsole, FALSE);
}

bool HiddenTyping::isTerminal(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(consoleOf(fd), &mode) != 0;
}

// A console gives its characters through ReadConsoleW: the C runtime's
// byte reads under the UTF-8 code page return NUL bytes for every
// character outside ASCII on some Windows builds. Anything else (a pipe, a
// file) gives bytes.
bool HiddenTyping::readLine(int fd, Secret& line)
{
    if (isTerminal(fd))
        return readConsoleLine(consoleOf(fd), line);
    return readByteLine(fd, line);
}

} // namespace quorvane::cli
