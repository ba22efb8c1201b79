#pragma once

#include <memory>

namespace quorvane::cli {

// The terminal's part of the password prompt, the one that differs between
// platforms: while an object lives the terminal does not echo what is typed,
// also when the user presses Ctrl+C (or the session ends) at the prompt.
class HiddenTyping {
public:
    explicit HiddenTyping(int terminal);
    ~HiddenTyping();
    HiddenTyping(const HiddenTyping&) = delete;
    HiddenTyping& operator=(const HiddenTyping&) = delete;

    static bool isTerminal(int fd);
    // One byte from `fd`: 1, 0 at the end of the input, -1 when reading fails.
    static long readByte(int fd, char& byte);

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace quorvane::cli
