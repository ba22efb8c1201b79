#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// The secret that ties saved passwords to this machine: 32 bytes derived with
// BLAKE2b from the machine's identity, so that a copy of list.srv taken to
// another machine does not give its passwords away.
class MachineKey {
public:
    static constexpr std::size_t size = 32;

    // The key of the machine whose identity is given (tests pass their own).
    explicit MachineKey(std::string_view identity);
    ~MachineKey();
    MachineKey(const MachineKey&) = default;
    MachineKey& operator=(const MachineKey&) = default;

    // The key of the machine this program runs on. Throws DatabaseError when
    // the machine's identity cannot be read.
    static MachineKey forThisMachine();
    // The key from the first of `identityFiles` that holds an identity
    // (surrounding white space dropped); DatabaseError when none does.
    static MachineKey fromIdentityFiles(const std::vector<std::string>& identityFiles);

    const std::array<unsigned char, size>& bytes() const { return bytes_; }

private:
    std::array<unsigned char, size> bytes_{};
};

} // namespace quorvane
