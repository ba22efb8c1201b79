#include "connections/PasswordKeyStore.h"

#include "errors/DatabaseError.h"

#include <sodium.h>

namespace quorvane {

PasswordKeyStore::PasswordKeyStore(Places places) : places_(std::move(places))
{
    if (sodium_init() < 0)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword, .problem = Problem::CryptoLibraryUnavailable});
}

std::string PasswordKeyStore::keyFilePath() const { return places_.keyDirectory + "/" + keyFileName; }

PasswordKey::Bytes PasswordKeyStore::userKey() const
{
    if (auto key = storedUserKey())
        return *key;
    return createUserKey();
}

// Wipes `userKey` once mixed in.
PasswordKey PasswordKeyStore::keyOf(PasswordKey::Bytes& userKey) const
{
    struct Wiped {
        PasswordKey::Bytes& bytes;
        ~Wiped() { sodium_memzero(bytes.data(), bytes.size()); }
    } wiped{userKey};
    return PasswordKey(userKey, machineIdentity());
}

PasswordKey PasswordKeyStore::key() const
{
    PasswordKey::Bytes user = userKey();
    return keyOf(user);
}

std::optional<PasswordKey> PasswordKeyStore::existingKey() const
{
    std::optional<PasswordKey::Bytes> user = storedUserKey();
    if (!user)
        return std::nullopt;
    return keyOf(*user);
}

} // namespace quorvane
