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

PasswordKey PasswordKeyStore::key() const
{
    PasswordKey::Bytes user = userKey();
    PasswordKey key(user, machineIdentity());
    sodium_memzero(user.data(), user.size());
    return key;
}

} // namespace quorvane
