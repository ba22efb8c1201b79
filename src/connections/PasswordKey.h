#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace quorvane {

// The secret that protects saved passwords: 32 bytes derived with BLAKE2b
// from a user's random key and the identity of the machine, so that the
// user's key copied to another machine (a restored home folder, a cloned
// virtual machine) does not undo the passwords there.
class PasswordKey {
public:
    static constexpr std::size_t size = 32;
    using Bytes = std::array<unsigned char, size>;

    PasswordKey(const Bytes& userKey, std::string_view machineIdentity);
    ~PasswordKey();
    // One holder at a time: a copy would be one more place to wipe.
    PasswordKey(PasswordKey&& other) noexcept;
    PasswordKey& operator=(PasswordKey&& other) noexcept;
    PasswordKey(const PasswordKey&) = delete;
    PasswordKey& operator=(const PasswordKey&) = delete;

    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_{};
};

} // namespace quorvane
