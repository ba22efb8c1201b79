#pragma once

#include "connections/MachineKey.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Passwords of saved connections, kept in the table in a form only this
// machine can undo: the marker "QV1:" and the standard base64 of a random
// nonce followed by the password sealed with XSalsa20-Poly1305 under the
// machine key. Values without the marker are passwords stored in clear by
// older versions and are taken as they are.
class PasswordVault {
public:
    static constexpr std::string_view marker = "QV1:";

    explicit PasswordVault(const MachineKey& key);

    // A new protected form of `clear`; a fresh nonce each time, so protecting
    // the same password twice gives two different values.
    std::string protect(std::string_view clear) const;

    static bool isProtected(std::string_view stored);

    // The clear password of a stored value. A protected value that cannot be
    // undone here (another machine's key, damage) throws
    // UnreadablePasswordError naming the saved connection.
    std::string reveal(std::string_view stored, std::string_view connectionDescription) const;

private:
    MachineKey key_;
};

} // namespace quorvane
