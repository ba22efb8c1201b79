#pragma once

#include <compare>
#include <optional>
#include <string>

namespace quorvane {

// A log sequence number as msdb and RESTORE HEADERONLY give it, a
// numeric(25,0): more than 64 bits may hold, so it is kept as its decimal
// digits and compared as the number they write.
class Lsn {
public:
    Lsn() = default;
    // The number `text` writes (leading zeros aside); nothing for text that
    // is no whole number, or for none (a NULL).
    static std::optional<Lsn> of(const std::optional<std::string>& text);

    // Its digits, without leading zeros ("0" for zero).
    const std::string& digits() const { return digits_; }

    std::strong_ordering operator<=>(const Lsn& other) const;
    bool operator==(const Lsn& other) const = default;

private:
    explicit Lsn(std::string digits) : digits_(std::move(digits)) {}

    std::string digits_ = "0";
};

} // namespace quorvane
