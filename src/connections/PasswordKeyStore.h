#pragma once

#include "connections/PasswordKey.h"

#include <optional>
#include <string>
#include <vector>

namespace quorvane {

// Where the key that protects saved passwords comes from: the one
// platform-bound part of password protection.
//
// The key is 32 random bytes of the user's own, mixed with the machine's
// identity (see PasswordKey):
//   - a systemd credential named quorvane.key, when the service manager hands
//     one over ($CREDENTIALS_DIRECTORY), so that a service's key can be kept
//     encrypted at rest;
//   - otherwise the file quorvane.key in the user's configuration folder
//     ($XDG_CONFIG_HOME/quorvane, by default ~/.config/quorvane), made when
//     a password is first sealed. Like ssh's and PostgreSQL's secret files it is refused when
//     it is not a regular file of the user's that nobody else can read.
//
// On Windows the 32 bytes live in %APPDATA%\Quorvane\quorvane.key sealed by
// the system's user-scope data protection (DPAPI, CryptProtectData without
// CRYPTPROTECT_LOCAL_MACHINE), and the machine's identity is the
// installation's MachineGuid. Either way the key the passwords are sealed
// with is made the same way, so the table's passwords keep their format.
//
// The platform's part (PasswordKeyStorePosix.cpp, PasswordKeyStoreWindows.cpp)
// is forThisUser, storedUserKey, createUserKey and machineIdentity.
class PasswordKeyStore {
public:
    static constexpr const char* keyFileName = "quorvane.key";

    struct Places {
        // The service manager's credentials folder, when there is one.
        std::optional<std::string> credentialsDirectory;
        // The folder of the user's key file.
        std::string keyDirectory;
        // Files that may hold the machine's identity, the first one that
        // does is used.
        std::vector<std::string> identityFiles;
    };

    explicit PasswordKeyStore(Places places);

    // The places of this process's user and machine, from the environment.
    static PasswordKeyStore forThisUser();

    // The key: the credential's when there is one, else the user's key file's,
    // which is made when it does not exist yet. Throws a DatabaseError of kind
    // UnreadablePassword, saying how to mend it, when the key or the
    // machine's identity cannot be used.
    PasswordKey key() const;

    // The key when there is one already, for revealing: what only reads
    // (a listing, an unattended run) leaves no key file behind, and a key
    // made now could not open what was sealed before anyway. Throws as key()
    // does when one exists but cannot be used.
    std::optional<PasswordKey> existingKey() const;

    std::string keyFilePath() const;

private:
    // The user's key when one is stored; nothing when none is yet.
    std::optional<PasswordKey::Bytes> storedUserKey() const;
    // Makes and stores a new user key, unless another process stored one
    // first, and answers the one stored.
    PasswordKey::Bytes createUserKey() const;
    PasswordKey::Bytes userKey() const;
    PasswordKey keyOf(PasswordKey::Bytes& userKey) const;
    std::string machineIdentity() const;

    Places places_;
};

} // namespace quorvane
