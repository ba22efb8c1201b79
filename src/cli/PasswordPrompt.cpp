#include "cli/PasswordPrompt.h"

#include "text/Utf8.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <ostream>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace quorvane::cli {

namespace {

void dropLineBreak(Secret& line)
{
    if (!line.empty() && line.view().back() == '\r')
        line.pop_back();
}

// The password goes to the server as UTF-8; bytes that are not UTF-8 could
// never log in.
void checkPassword(const Secret& password)
{
    if (!quorvane::isValidUtf8(password.view()))
        throw std::runtime_error("the password is not valid UTF-8");
}

// Reads one line from `fd` into `line` (line break not included), a byte at
// a time: no stream buffer keeps a copy of it, and the secret wipes a buffer
// it outgrows. False at the end of the input with nothing read.
bool readLine(int fd, Secret& line)
{
    for (;;) {
        char c = 0;
        const ssize_t n = read(fd, &c, 1);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return !line.empty();
        if (c == '\n')
            return true;
        line.push_back(c);
    }
}

// The terminal and its settings from before the prompt, for the signal
// handler that puts them back: a signal (Ctrl+C above all) is the one way to
// end the program at the prompt, and it must not leave the user typing
// blind. A handler reaches nothing but such globals.
int terminalAtPrompt = STDIN_FILENO;
termios terminalBeforePrompt{};

extern "C" void restoreTerminalAndEnd(int signal)
{
    tcsetattr(terminalAtPrompt, TCSAFLUSH, &terminalBeforePrompt);
    static const char lineBreak = '\n';
    [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, &lineBreak, 1);
    // The handler was reset on entry: the signal now ends the program as it
    // would have without us.
    raise(signal);
}

// The terminal's echo off while the password is typed, back on afterwards,
// also when the user presses Ctrl+C (or the session ends) at the prompt.
class EchoOff {
public:
    explicit EchoOff(int terminal)
    {
        terminalAtPrompt = terminal;
        tcgetattr(terminal, &terminalBeforePrompt);
        struct sigaction restore {};
        restore.sa_handler = restoreTerminalAndEnd;
        sigemptyset(&restore.sa_mask);
        restore.sa_flags = SA_RESETHAND;
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &restore, &before_[i]);
        termios silent = terminalBeforePrompt;
        silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(terminal, TCSAFLUSH, &silent);
    }
    ~EchoOff()
    {
        tcsetattr(terminalAtPrompt, TCSAFLUSH, &terminalBeforePrompt);
        for (std::size_t i = 0; i < kSignals.size(); ++i)
            sigaction(kSignals[i], &before_[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    static constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};
    std::array<struct sigaction, 4> before_{};
};

} // namespace

void readPassword(int input, bool fromInput, std::ostream& prompt, Secret& password)
{
    if (fromInput) {
        if (!readLine(input, password))
            throw std::runtime_error("no password on standard input");
    } else {
        if (!isatty(input))
            throw std::runtime_error("standard input is not a terminal: give the password with --password-stdin");
        prompt << "Password: " << std::flush;
        {
            EchoOff echoOff(input);
            readLine(input, password);
        }
        prompt << '\n' << std::flush;
    }
    dropLineBreak(password);
    checkPassword(password);
}

} // namespace quorvane::cli
