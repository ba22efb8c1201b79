#include "cli/HiddenTyping.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

namespace quorvane::cli {

namespace {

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

constexpr std::array<int, 4> kSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

} // namespace

struct HiddenTyping::Saved {
    std::array<struct sigaction, kSignals.size()> before{};
};

HiddenTyping::HiddenTyping(int terminal) : saved_(std::make_unique<Saved>())
{
    terminalAtPrompt = terminal;
    tcgetattr(terminal, &terminalBeforePrompt);
    struct sigaction restore {};
    restore.sa_handler = restoreTerminalAndEnd;
    sigemptyset(&restore.sa_mask);
    restore.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &restore, &saved_->before[i]);
    termios silent = terminalBeforePrompt;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(terminal, TCSAFLUSH, &silent);
}

HiddenTyping::~HiddenTyping()
{
    tcsetattr(terminalAtPrompt, TCSAFLUSH, &terminalBeforePrompt);
    for (std::size_t i = 0; i < kSignals.size(); ++i)
        sigaction(kSignals[i], &saved_->before[i], nullptr);
}

bool HiddenTyping::isTerminal(int fd) { return isatty(fd) != 0; }

bool HiddenTyping::readLine(int fd, Secret& line)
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

} // namespace quorvane::cli
