#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// A secret held in clear, a password above all. It cannot be copied, only
// moved, so that no second clear copy comes about unnoticed; and it wipes
// its bytes, its whole buffer included, whenever it lets go of them:
// replaced, moved from, outgrown or destroyed. Freed memory would otherwise
// keep the secret until reused, and a core file could show it.
class Secret {
public:
    Secret() = default;
    explicit Secret(std::string_view clear) : text_(clear) {}
    explicit Secret(const char* clear) : text_(clear) {}
    // Takes the buffer of `clear` over; what the moved-from string keeps
    // (a short value stays in the string itself) is wiped.
    explicit Secret(std::string&& clear);
    ~Secret();
    Secret(Secret&& other) noexcept;
    Secret& operator=(Secret&& other) noexcept;
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    std::string_view view() const { return text_; }
    // For a C library that takes the secret as a string (the login record).
    const char* c_str() const { return text_.c_str(); }
    bool empty() const { return text_.empty(); }
    std::size_t size() const { return text_.size(); }

    // For reading a secret in a byte at a time: an outgrown buffer is wiped
    // before it goes back.
    void push_back(char c);
    void pop_back() { text_.pop_back(); }
    // Wipes the secret and leaves it empty.
    void clear();

    // A second secret with the same text, where a holder must keep its own.
    Secret copy() const { return Secret(view()); }

    bool operator==(std::string_view other) const { return view() == other; }

private:
    std::string text_;
};

} // namespace quorvane
