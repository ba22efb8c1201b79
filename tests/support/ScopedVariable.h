#pragma once

#include <optional>
#include <string>

namespace quorvane::test {

// Sets an environment variable of this process, or removes it (nullopt),
// for the life of the object; the old value comes back afterwards.
class ScopedVariable {
public:
    ScopedVariable(std::string name, const std::optional<std::string>& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace quorvane::test
