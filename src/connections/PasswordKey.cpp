#include "connections/PasswordKey.h"

#include "errors/DatabaseError.h"

#include <sodium.h>

namespace quorvane {

namespace {

// Hashing under a personalisation of our own keeps this key apart from
// anything else derived from the same inputs, and the version leaves room
// for another derivation later.
constexpr unsigned char personalisation[crypto_generichash_blake2b_PERSONALBYTES] = {
    'q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', '-', 'p', 'w', 'k', 'e', 'y', '-', '1'};
static_assert(PasswordKey::size >= crypto_generichash_blake2b_KEYBYTES_MIN &&
              PasswordKey::size <= crypto_generichash_blake2b_KEYBYTES_MAX);

} // namespace

PasswordKey::PasswordKey(const Bytes& userKey, std::string_view machineIdentity)
{
    if (sodium_init() < 0)
        throw DatabaseError({.kind = ErrorKind::Unavailable, .problem = Problem::CryptoLibraryUnavailable});
    crypto_generichash_blake2b_salt_personal(
        bytes_.data(), bytes_.size(), reinterpret_cast<const unsigned char*>(machineIdentity.data()),
        machineIdentity.size(), userKey.data(), userKey.size(), nullptr, personalisation);
}

PasswordKey::PasswordKey(PasswordKey&& other) noexcept : bytes_(other.bytes_)
{
    sodium_memzero(other.bytes_.data(), other.bytes_.size());
}

PasswordKey& PasswordKey::operator=(PasswordKey&& other) noexcept
{
    if (this != &other) {
        bytes_ = other.bytes_;
        sodium_memzero(other.bytes_.data(), other.bytes_.size());
    }
    return *this;
}

PasswordKey::~PasswordKey()
{
    // The key must not outlive its use in freed memory.
    sodium_memzero(bytes_.data(), bytes_.size());
}

} // namespace quorvane
