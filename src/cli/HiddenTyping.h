#pragma once

#include "connections/Secret.h"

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
    // Reads one line from `fd` into `line` (its line break not included), a
    // byte or a character at a time, so that no buffer but `line` keeps it:
    // in UTF-8, also where a console gives characters of its own. False at
    // the end of the input (or when reading fails) with nothing read.
    static bool readLine(int fd, Secret& line);

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
};

} // namespace quorvane::cli
