#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

namespace quorvane::test {

// tds-test-server running as a child process, for tests of the program
// itself and of the command-line tools against it.
class TdsServerProcess {
public:
    // Starts the program with `args` and reads its "port N" line; throws if
    // the program exits or prints something else first.
    TdsServerProcess(const std::string& program, const std::vector<std::string>& args);
    // Stops the program if still running.
    ~TdsServerProcess();
    TdsServerProcess(const TdsServerProcess&) = delete;
    TdsServerProcess& operator=(const TdsServerProcess&) = delete;

    std::uint16_t port() const { return port_; }
    // Sends `signal` without waiting.
    void signal(int signal) const;
    // SIGTERM, then waits; returns the exit status (128 + signal if killed).
    int stop();
    // The next line the program prints, without its line break; empty when
    // none comes within the start-up limit.
    std::string readLine();

private:
    pid_t pid_ = -1;
    int stdout_ = -1;
    std::uint16_t port_ = 0;
};

} // namespace quorvane::test
