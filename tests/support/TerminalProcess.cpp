#include "TerminalProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

namespace quorvane::test {

TerminalProcess::TerminalProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                                 bool allowCoreFile)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const std::string dir = workDir.string();

    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ < 0)
        throw std::runtime_error("forkpty failed");
    if (pid_ == 0) {
        if (chdir(dir.c_str()) != 0)
            _exit(127);
        if (allowCoreFile) {
            rlimit core{};
            getrlimit(RLIMIT_CORE, &core);
            core.rlim_cur = core.rlim_max;
            setrlimit(RLIMIT_CORE, &core);
        }
        signal(SIGPIPE, SIG_DFL);
        execv(args[0], args.data());
        _exit(127);
    }
    fcntl(master_, F_SETFD, FD_CLOEXEC);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY | O_CLOEXEC);
}

TerminalProcess::~TerminalProcess()
{
    if (!ended_) {
        kill(pid_, SIGKILL);
        wait();
    }
    if (slave_ >= 0)
        close(slave_);
    close(master_);
}

bool TerminalProcess::waitForOutput(const std::string& text, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (output_.find(text) == std::string::npos) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return output_.find(text) != std::string::npos;
        output_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

void TerminalProcess::type(const std::string& keys)
{
    if (write(master_, keys.data(), keys.size()) != static_cast<ssize_t>(keys.size()))
        throw std::runtime_error("typing at the terminal failed");
}

termios TerminalProcess::settings() const
{
    termios now{};
    tcgetattr(slave_, &now);
    return now;
}

int TerminalProcess::wait()
{
    int status = 0;
    // The terminal is drained meanwhile: a program blocked writing to a full
    // terminal would never end.
    for (;;) {
        const pid_t done = waitpid(pid_, &status, WNOHANG);
        if (done == pid_ || done < 0)
            break;
        pollfd ready{master_, POLLIN, 0};
        if (poll(&ready, 1, 20) > 0) {
            char buffer[512];
            const ssize_t n = read(master_, buffer, sizeof buffer);
            if (n > 0)
                output_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ended_ = true;
    return status;
}

bool coreFilesAreWritten(const std::filesystem::path& workDir)
{
    TerminalProcess sleeper({"/bin/sleep", "60"}, workDir, true);
    // Give the child time to reach sleep itself: a core of the forked test
    // binary would tell as much, but the exec should be done first.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(sleeper.pid(), SIGQUIT);
    const int status = sleeper.wait();
    return WIFSIGNALED(status) && WCOREDUMP(status);
}

} // namespace quorvane::test
