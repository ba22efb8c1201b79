#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane::test {

// A program run on a pseudo-terminal of its own, as a user at a terminal
// runs it: the terminal is its standard input, output and error and its
// controlling terminal, so Ctrl+C typed there reaches it as SIGINT.
class TerminalProcess {
public:
    // Starts `argv` in `workDir`. With `allowCoreFile` the child may write a
    // core file there (core size limit raised as far as allowed).
    TerminalProcess(const std::vector<std::string>& argv, const std::filesystem::path& workDir,
                    bool allowCoreFile = false);
    // Kills the program if it still runs.
    ~TerminalProcess();
    TerminalProcess(const TerminalProcess&) = delete;
    TerminalProcess& operator=(const TerminalProcess&) = delete;

    pid_t pid() const { return pid_; }
    // Reads what the program wrote until `text` has appeared; false when
    // `timeout` passed first.
    bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout);
    // What was read so far.
    const std::string& output() const { return output_; }
    // Keys typed at the terminal ("\x03" is Ctrl+C).
    void type(const std::string& keys);
    // The terminal's settings as the program left them.
    termios settings() const;
    // Waits for the program to end and answers its raw wait status.
    int wait();

private:
    pid_t pid_ = -1;
    int master_ = -1;
    int slave_ = -1; // kept open so the terminal outlives the program
    std::string output_;
    bool ended_ = false;
};

// Whether this machine writes core files where TerminalProcess asks for one:
// a program killed by SIGQUIT there leaves one. Tests of programs that must
// not dump skip themselves without it.
bool coreFilesAreWritten(const std::filesystem::path& workDir);

} // namespace quorvane::test
