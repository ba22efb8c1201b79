#include "server/Lsn.h"

namespace quorvane {

std::optional<Lsn> Lsn::of(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return std::nullopt;
    for (char c : *text)
        if (c < '0' || c > '9')
            return std::nullopt;
    const std::size_t first = text->find_first_not_of('0');
    return Lsn(first == std::string::npos ? "0" : text->substr(first));
}

// Without leading zeros the longer number is the greater; of two as long,
// the one that is greater in the first digit where they differ.
std::strong_ordering Lsn::operator<=>(const Lsn& other) const
{
    if (digits_.size() != other.digits_.size())
        return digits_.size() <=> other.digits_.size();
    return digits_.compare(other.digits_) <=> 0;
}

} // namespace quorvane
