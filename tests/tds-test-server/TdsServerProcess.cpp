#include "TdsServerProcess.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvane::test {
namespace {

// Long enough for a loaded machine under sanitizers; only guards against a
// server that never starts.
constexpr int kStartupLimitMs = 30000;

} // namespace

TdsServerProcess::TdsServerProcess(const std::string& program, const std::vector<std::string>& args)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    int error = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    stdout_ = out[0];
    if (error != 0) {
        ::close(stdout_);
        throw std::runtime_error("cannot start " + program);
    }
    std::string line = readLine();
    if (line.rfind("port ", 0) != 0) {
        stop();
        throw std::runtime_error("tds-test-server said '" + line + "' instead of its port");
    }
    port_ = static_cast<std::uint16_t>(std::stoi(line.substr(5)));
}

TdsServerProcess::~TdsServerProcess()
{
    if (pid_ > 0)
        stop();
}

std::string TdsServerProcess::readLine()
{
    std::string line;
    char c = 0;
    while (line.size() < 200) {
        pollfd entry{stdout_, POLLIN, 0};
        if (::poll(&entry, 1, kStartupLimitMs) <= 0)
            break;
        ssize_t got = ::read(stdout_, &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        line.push_back(c);
    }
    return line;
}

void TdsServerProcess::signal(int signal) const { ::kill(pid_, signal); }

int TdsServerProcess::stop()
{
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    ::close(stdout_);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace quorvane::test
