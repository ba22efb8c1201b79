#include "cli/HiddenTyping.h"

#include <io.h>
#include <windows.h>

namespace quorvane::cli {

namespace {

// The console and its mode from before the prompt, for the Ctrl+C handler
// that puts them back: the console keeps a mode after the program ends.
HANDLE consoleAtPrompt = INVALID_HANDLE_VALUE;
DWORD modeBeforePrompt = 0;
UINT codePageBeforePrompt = 0;

BOOL WINAPI restoreConsole(DWORD)
{
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt);
    SetConsoleCP(codePageBeforePrompt);
    // Not handled: the program ends as it would have without us.
    return FALSE;
}

HANDLE consoleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

} // namespace

struct HiddenTyping::Saved {};

// Typed text arrives as UTF-8, as the password is sent.
HiddenTyping::HiddenTyping(int terminal) : saved_(std::make_unique<Saved>())
{
    consoleAtPrompt = consoleOf(terminal);
    GetConsoleMode(consoleAtPrompt, &modeBeforePrompt);
    codePageBeforePrompt = GetConsoleCP();
    SetConsoleCtrlHandler(restoreConsole, TRUE);
    SetConsoleCP(CP_UTF8);
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
}

HiddenTyping::~HiddenTyping()
{
    SetConsoleMode(consoleAtPrompt, modeBeforePrompt);
    SetConsoleCP(codePageBeforePrompt);
    SetConsoleCtrlHandler(restoreConsole, FALSE);
}

bool HiddenTyping::isTerminal(int fd)
{
    DWORD mode = 0;
    return GetConsoleMode(consoleOf(fd), &mode) != 0;
}

long HiddenTyping::readByte(int fd, char& byte) { return _read(fd, &byte, 1); }

} // namespace quorvane::cli
