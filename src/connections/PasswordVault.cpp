#include "connections/PasswordVault.h"

#include "connections/UnreadablePasswordError.h"

#include <sodium.h>

#include <optional>
#include <vector>

namespace quorvane {

namespace {

constexpr int base64Variant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;

std::string base64(const std::vector<unsigned char>& bytes)
{
    std::string text(sodium_base64_encoded_len(bytes.size(), base64Variant), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), base64Variant);
    text.pop_back(); // the terminating NUL sodium writes
    return text;
}

// The bytes of `text`, or nothing unless all of it is well-formed base64.
std::optional<std::vector<unsigned char>> fromBase64(std::string_view text)
{
    std::vector<unsigned char> bytes(text.size() / 4 * 3 + 3);
    std::size_t length = 0;
    const char* end = nullptr;
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                          &end, base64Variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

UnreadablePasswordError unreadable(std::string_view connectionDescription)
{
    return UnreadablePasswordError("The saved password of \"" + std::string(connectionDescription) +
                                   "\" cannot be read on this machine: enter its password again.");
}

} // namespace

PasswordVault::PasswordVault(const MachineKey& key) : key_(key)
{
    // Idempotent; the nonces below need the random generator it sets up.
    if (sodium_init() < 0)
        throw DatabaseError("The cryptographic library cannot be started.");
}

std::string PasswordVault::protect(std::string_view clear) const
{
    std::vector<unsigned char> sealed(overhead + clear.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    // An empty view may carry a null pointer, which the library must not get.
    static constexpr unsigned char nothing = 0;
    const auto* message = clear.empty() ? &nothing : reinterpret_cast<const unsigned char*>(clear.data());
    crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES, message, clear.size(), nonce,
                          key_.bytes().data());
    return std::string(marker) + base64(sealed);
}

bool PasswordVault::isProtected(std::string_view stored)
{
    return stored.starts_with(marker);
}

std::string PasswordVault::reveal(std::string_view stored, std::string_view connectionDescription) const
{
    if (!isProtected(stored))
        return std::string(stored);
    const auto sealed = fromBase64(stored.substr(marker.size()));
    if (!sealed || sealed->size() < overhead)
        throw unreadable(connectionDescription);
    std::string clear(sealed->size() - overhead, '\0');
    const unsigned char* nonce = sealed->data();
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(clear.data()),
                                   sealed->data() + crypto_secretbox_NONCEBYTES,
                                   sealed->size() - crypto_secretbox_NONCEBYTES, nonce,
                                   key_.bytes().data()) != 0)
        throw unreadable(connectionDescription);
    return clear;
}

} // namespace quorvane
