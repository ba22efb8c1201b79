#include "ProcessRun.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace quorvane::bench {
namespace {

double milliseconds(const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; }

// Standard input, output and error from and to /dev/null.
class QuietFiles {
public:
    QuietFiles()
    {
        posix_spawn_file_actions_init(&actions_);
        posix_spawn_file_actions_addopen(&actions_, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions_, 2, "/dev/null", O_WRONLY, 0);
    }
    ~QuietFiles() { posix_spawn_file_actions_destroy(&actions_); }
    QuietFiles(const QuietFiles&) = delete;
    QuietFiles& operator=(const QuietFiles&) = delete;
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

} // namespace

ProcessRun::ProcessRun(std::vector<std::string> argv) : argv_(std::move(argv))
{
    if (argv_.empty())
        throw std::invalid_argument("a run needs a program");
}

RunSample ProcessRun::run() const
{
    std::vector<char*> args;
    for (const std::string& a : argv_)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    QuietFiles quiet;

    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], quiet.get(), nullptr, args.data(), environ);
    if (error != 0)
        throw std::runtime_error("cannot start " + argv_[0] + ": " + std::strerror(error));
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0)
        if (errno != EINTR)
            throw std::runtime_error("cannot wait for " + argv_[0] + ": " + std::strerror(errno));
    auto end = std::chrono::steady_clock::now();

    RunSample s;
    s.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
    s.cpuMs = milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime);
    s.peakKiB = usage.ru_maxrss;
    s.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return s;
}

} // namespace quorvane::bench
