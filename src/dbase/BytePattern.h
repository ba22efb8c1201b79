#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A set of byte strings of one length: the stored values a lookup through an
// index may find, or the keys they are listed under. It is the union of a few
// forms, each a class of bytes for every position (the bytes that may stand
// there). A sorted index is searched for it by asking, at a key, for the
// least member at or after it: whatever lies between two members is skipped
// without being read. Bytes compare unsigned, as index keys do.
class BytePattern {
public:
    // The bytes that may stand at one position.
    class ByteClass {
    public:
        void add(unsigned char byte);
        bool has(unsigned char byte) const;
        bool empty() const;
        std::optional<unsigned char> least() const;
        // The least byte of the class above `byte`.
        std::optional<unsigned char> above(unsigned char byte) const;

    private:
        std::array<std::uint64_t, 4> bits_{};
    };

    // No string yet, each to be `length` bytes long.
    explicit BytePattern(std::size_t length) : length_(length) {}

    std::size_t length() const { return length_; }
    bool empty() const { return forms_.empty(); }

    // Adds the strings that hold a byte of `leading[i]` at each position i
    // and blanks after them, as a field holds its value; nothing when they
    // would be longer than the pattern's strings or a class is empty.
    void add(const std::vector<ByteClass>& leading);

    // The same strings made into keys of `length` bytes as an index makes a
    // key of a field: each byte through `keyByte`, the whole cut or padded
    // with blanks.
    BytePattern mapped(std::size_t length, const std::function<char(char)>& keyByte) const;

    bool admits(std::string_view s) const;
    std::optional<std::string> least() const;
    // The least member at or after `from`, which is length() bytes long
    // (cut, or padded with zero bytes, when it is not); none when every
    // member lies before it.
    std::optional<std::string> leastFrom(std::string_view from) const;

private:
    using Form = std::vector<ByteClass>; // length_ classes
    static std::optional<std::string> leastOf(const Form& form, std::string_view from);

    std::size_t length_;
    std::vector<Form> forms_;
};

} // namespace quorvane
