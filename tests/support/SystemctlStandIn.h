#pragma once

#include "ScopedVariable.h"
#include "TempDir.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane::test {

// No user service manager can be reached from the test: neither its runtime
// folder nor a session bus is known, so the real systemctl works on the
// unit files alone.
class NoServiceManager {
public:
    NoServiceManager();

private:
    ScopedVariable runtime_;
    ScopedVariable bus_;
};

// A systemctl first on PATH that says the user's manager runs, logs each
// call's words to calls.log, answers show with what answerShow() gave, and
// fails the command fail() names; never the user's own manager.
class StandInSystemctl {
public:
    StandInSystemctl();

    std::vector<std::string> calls() const;
    void answerShow(const std::string& text) const;
    void fail(const std::string& command) const;

private:
    TempDir dir_;
    ScopedVariable path_;
};

// Whether the real systemctl is installed.
bool haveSystemctl();

} // namespace quorvane::test
