#pragma once

#include "connections/PasswordKey.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quorvane {

// Passwords of saved connections, kept in the table in a form only their
// owner's key can undo, and only for the row they were saved with: the
// marker "QV-XCHACHA20POLY1305:" and the standard base64 of a random 24-byte
// nonce followed by the password sealed with XChaCha20-Poly1305 (IETF)
// under the key, with the row's host and user as associated data. A value
// moved to another row, or a row whose host or user was changed in the file,
// no longer opens.
//
// Values without a marker are passwords stored in clear and are taken as
// they are; values under a retired marker cannot be undone.
class PasswordVault {
public:
    static constexpr std::string_view marker = "QV-XCHACHA20POLY1305:";

    // The row a password belongs to.
    struct Owner {
        std::string host;
        std::string user;
        bool operator==(const Owner&) const = default;
    };

    explicit PasswordVault(PasswordKey key);

    // A new protected form of `clear` for `owner`; a fresh nonce each time,
    // so protecting the same password twice gives two different values.
    std::string protect(std::string_view clear, const Owner& owner) const;

    // Whether `stored` is in a protected form, this one or a retired one.
    static bool isProtected(std::string_view stored);

    // Characters protect() gives for a password of `clearLength` bytes.
    static std::size_t protectedLength(std::size_t clearLength);

    // The clear password of a stored value saved for `owner`. A protected
    // value that cannot be undone here throws a DatabaseError of kind
    // UnreadablePassword naming the saved connection.
    std::string reveal(std::string_view stored, std::string_view connectionDescription, const Owner& owner) const;

private:
    PasswordKey key_;
};

} // namespace quorvane
