#include "connections/PasswordVault.h"

#include "errors/DatabaseError.h"

#include <sodium.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace quorvane {

namespace {

constexpr int base64Variant = sodium_base64_VARIANT_ORIGINAL;
constexpr std::size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t overhead = nonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES;

// Markers of earlier schemes: their values cannot be undone any more, and
// must not be taken for passwords in clear.
constexpr std::array<std::string_view, 1> retiredMarkers = {"QV1:"};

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
    if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length, &end,
                          base64Variant) != 0 ||
        end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

void appendLengthAndText(std::string& out, std::string_view text)
{
    const auto length = static_cast<std::uint32_t>(text.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((length >> shift) & 0xff));
    out.append(text);
}

// The associated data: the scheme's marker, then host and user, each after
// its length, so that no two owners give the same bytes.
std::string associatedData(const PasswordVault::Owner& owner)
{
    std::string data(PasswordVault::marker);
    appendLengthAndText(data, owner.host);
    appendLengthAndText(data, owner.user);
    return data;
}

const unsigned char* bytesOf(std::string_view text)
{
    // An empty view may carry a null pointer, which the library must not get.
    static constexpr unsigned char nothing = 0;
    return text.empty() ? &nothing : reinterpret_cast<const unsigned char*>(text.data());
}

DatabaseError unreadable(std::string_view connectionDescription)
{
    return DatabaseError({.kind = ErrorKind::UnreadablePassword,
                          .name = std::string(connectionDescription),
                          .problem = Problem::PasswordUnreadable});
}

} // namespace

PasswordVault::PasswordVault(PasswordKey key) : key_(std::move(key))
{
    // Idempotent; the nonces below need the random generator it sets up.
    if (sodium_init() < 0)
        throw DatabaseError({.kind = ErrorKind::Unavailable, .problem = Problem::CryptoLibraryUnavailable});
}

std::string PasswordVault::protect(std::string_view clear, const Owner& owner) const
{
    std::vector<unsigned char> sealed(overhead + clear.size());
    unsigned char* nonce = sealed.data();
    randombytes_buf(nonce, nonceBytes);
    const std::string data = associatedData(owner);
    crypto_aead_xchacha20poly1305_ietf_encrypt(sealed.data() + nonceBytes, nullptr, bytesOf(clear), clear.size(),
                                               bytesOf(data), data.size(), nullptr, nonce, key_.bytes().data());
    return std::string(marker) + base64(sealed);
}

bool PasswordVault::isProtected(std::string_view stored)
{
    if (stored.starts_with(marker))
        return true;
    for (const auto retired : retiredMarkers)
        if (stored.starts_with(retired))
            return true;
    return false;
}

std::size_t PasswordVault::protectedLength(std::size_t clearLength)
{
    return marker.size() + sodium_base64_encoded_len(overhead + clearLength, base64Variant) - 1;
}

std::string PasswordVault::reveal(std::string_view stored, std::string_view connectionDescription,
                                  const Owner& owner) const
{
    if (!isProtected(stored))
        return std::string(stored);
    if (!stored.starts_with(marker))
        throw unreadable(connectionDescription);
    const auto sealed = fromBase64(stored.substr(marker.size()));
    if (!sealed || sealed->size() < overhead)
        throw unreadable(connectionDescription);
    std::string clear(sealed->size() - overhead, '\0');
    const std::string data = associatedData(owner);
    unsigned long long clearLength = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(
            reinterpret_cast<unsigned char*>(clear.data()), &clearLength, nullptr, sealed->data() + nonceBytes,
            sealed->size() - nonceBytes, bytesOf(data), data.size(), sealed->data(), key_.bytes().data()) != 0)
        throw unreadable(connectionDescription);
    clear.resize(clearLength);
    return clear;
}

} // namespace quorvane
