#include "jobs/ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace quorvane {

namespace {

// The words as the spawn calls take them.
std::vector<char*> argumentVector(std::vector<std::string>& words)
{
    std::vector<char*> vector;
    for (auto& word : words)
        vector.push_back(word.data());
    vector.push_back(nullptr);
    return vector;
}

// This process's environment with `changes` made.
std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& changes)
{
    std::vector<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        bool replaced = false;
        for (const auto& [name, value] : changes)
            replaced = replaced || (text.starts_with(name) && text.size() > name.size() && text[name.size()] == '=');
        if (!replaced)
            entries.emplace_back(text);
    }
    for (const auto& [name, value] : changes)
        entries.push_back(name + "=" + value);
    return entries;
}

int waitFor(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads both pipes to their ends, so that neither fills while the child
// writes the other.
void drain(int outFd, int errFd, ChildProcess::Result& result)
{
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const auto got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
}

class SpawnActions {
public:
    SpawnActions() { posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

} // namespace

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& words,
                                       const std::vector<std::pair<std::string, std::string>>& environment)
{
    int out[2];
    int err[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        notStarted(words.front(), errno);
    if (::pipe2(err, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(out[0]);
        ::close(out[1]);
        notStarted(words.front(), error);
    }
    SpawnActions actions;
    posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), out[1], 1);
    posix_spawn_file_actions_adddup2(actions.get(), err[1], 2);
    auto arguments = words;
    auto argv = argumentVector(arguments);
    auto entries = environmentWith(environment);
    auto envp = argumentVector(entries);
    pid_t child = 0;
    const int error = ::posix_spawnp(&child, argv[0], actions.get(), nullptr, argv.data(), envp.data());
    ::close(out[1]);
    ::close(err[1]);
    Result result;
    if (error != 0) {
        ::close(out[0]);
        ::close(err[0]);
        notStarted(words.front(), error);
    }
    drain(out[0], err[0], result);
    result.status = waitFor(child);
    return result;
}

int ChildProcess::runAttached(const std::vector<std::string>& words)
{
    auto arguments = words;
    auto argv = argumentVector(arguments);
    pid_t child = 0;
    if (const int error = ::posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ); error != 0)
        notStarted(words.front(), error);
    return waitFor(child);
}

} // namespace quorvane
