#include "connections/MachineKey.h"

#include "errors/DatabaseError.h"

#include <sodium.h>

#include <fstream>
#include <iterator>
#include <optional>

namespace quorvane {

namespace {

// Hashing the identity under a key of our own keeps this key apart from what
// any other program derives from the same machine identity, and the version
// leaves room for another derivation later.
constexpr std::string_view derivationContext = "quorvane saved-connection password v1";
static_assert(derivationContext.size() >= crypto_generichash_KEYBYTES_MIN &&
              derivationContext.size() <= crypto_generichash_KEYBYTES_MAX);

std::string_view trimmed(std::string_view text)
{
    constexpr std::string_view whiteSpace = " \t\r\n";
    const auto first = text.find_first_not_of(whiteSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(whiteSpace) - first + 1);
}

std::optional<std::string> identityIn(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const auto identity = trimmed(content);
    if (identity.empty())
        return std::nullopt;
    return std::string(identity);
}

std::string joined(const std::vector<std::string>& paths)
{
    std::string text;
    for (const auto& path : paths)
        text += (text.empty() ? "" : " or ") + path;
    return text;
}

} // namespace

MachineKey::MachineKey(std::string_view identity)
{
    if (sodium_init() < 0)
        throw DatabaseError("The cryptographic library cannot be started.");
    crypto_generichash(bytes_.data(), bytes_.size(),
                       reinterpret_cast<const unsigned char*>(identity.data()), identity.size(),
                       reinterpret_cast<const unsigned char*>(derivationContext.data()),
                       derivationContext.size());
}

MachineKey::~MachineKey()
{
    // The key must not outlive its use in freed memory.
    sodium_memzero(bytes_.data(), bytes_.size());
}

MachineKey MachineKey::forThisMachine()
{
    // This is the one platform-bound part of password protection. A Windows
    // build would not derive a key here but protect and reveal through the
    // system's machine-bound protection (DPAPI, CryptProtectData with
    // CRYPTPROTECT_LOCAL_MACHINE) instead.
    return fromIdentityFiles({"/etc/machine-id", "/var/lib/dbus/machine-id"});
}

MachineKey MachineKey::fromIdentityFiles(const std::vector<std::string>& identityFiles)
{
    for (const auto& path : identityFiles)
        if (auto identity = identityIn(path))
            return MachineKey(*identity);
    throw DatabaseError("The identity of this machine cannot be read from " + joined(identityFiles) +
                        ": saved passwords cannot be protected or read.");
}

} // namespace quorvane
