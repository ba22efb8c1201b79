#include "connections/PasswordVault.h"
#include "connections/PasswordKey.h"
#include "connections/PasswordKeyStore.h"
#include "errors/DatabaseError.h"

#include "Fixtures.h"
#include "ScopedVariable.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using quorvane::DatabaseError;
using quorvane::ErrorKind;
using quorvane::PasswordKey;
using quorvane::PasswordKeyStore;
using quorvane::PasswordVault;
using quorvane::test::readFile;
using quorvane::test::ScopedVariable;
using quorvane::test::TempDir;
using quorvane::test::writeFile;

namespace {

const std::string thisMachine = "0123456789abcdef0123456789abcdef";
const std::string otherMachine = "fedcba9876543210fedcba9876543210";

PasswordKey::Bytes userKey(unsigned char first)
{
    PasswordKey::Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(first + i);
    return bytes;
}

// A key is move-only: each use gets its own.
PasswordKey thisUsersKey() { return PasswordKey(userKey(0), thisMachine); }
const PasswordVault::Owner sedeOwner{"srv1\\SQLEXPRESS", "backup"};

std::string hex(const PasswordKey::Bytes& bytes)
{
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

std::string unreadableMessage(const PasswordVault& vault, const std::string& stored, const std::string& connection,
                              const PasswordVault::Owner& owner = sedeOwner)
{
    try {
        return "(revealed " + vault.reveal(stored, connection, owner) + ")";
    } catch (const DatabaseError& error) {
        if (error.kind() != ErrorKind::UnreadablePassword)
            throw;
        return error.what();
    }
}

const std::size_t markerLength = PasswordVault::marker.size();

std::string flipped(std::string stored, std::size_t at)
{
    stored[at] = stored[at] == 'A' ? 'B' : 'A';
    return stored;
}

// The protected form of `bytes` as protect() lays it out.
std::string storedForm(const std::vector<unsigned char>& bytes)
{
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    text.pop_back();
    return std::string(PasswordVault::marker) + text;
}

const std::string sedeMessage =
    "The saved password of \"Sede\" cannot be read on this machine: enter its password again.";

// A key store in a folder of the test's own.
struct StoreFolders {
    TempDir dir;
    std::string identity = dir.file("machine-id");
    std::string keyDirectory = dir.file("config/quorvane");
    std::string credentials = dir.file("credentials");

    StoreFolders() { writeFile(identity, thisMachine + "\n"); }
    PasswordKeyStore store(bool withCredentials = false) const
    {
        PasswordKeyStore::Places places;
        if (withCredentials)
            places.credentialsDirectory = credentials;
        places.keyDirectory = keyDirectory;
        places.identityFiles = {identity};
        return PasswordKeyStore(places);
    }
    std::string keyFile() const { return keyDirectory + "/quorvane.key"; }
};

mode_t modeOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

std::string refusal(const PasswordKeyStore& store)
{
    try {
        store.key();
    } catch (const DatabaseError& error) {
        if (error.kind() != ErrorKind::UnreadablePassword)
            throw;
        return error.what();
    }
    return "(accepted)";
}

} // namespace

// Saved passwords depend on this derivation staying the same: the expected key
// was computed independently with Python's hashlib.blake2b(identity,
// key=bytes(range(32)), person=b"quorvane-pwkey-1", digest_size=32).
TEST(PasswordKey, IsBlake2bOfTheMachineIdentityUnderTheUsersKey)
{
    EXPECT_EQ(hex(thisUsersKey().bytes()), "2c9b5b7bef13f324f3e202a2dd1afba65ad42e0685e310e217652ae4ecc4e1a9");
    EXPECT_NE(PasswordKey(userKey(0), otherMachine).bytes(), thisUsersKey().bytes());
    EXPECT_NE(PasswordKey(userKey(1), thisMachine).bytes(), thisUsersKey().bytes());
}

TEST(PasswordKeyStore, MakesTheUsersKeyOnceForTheOwnerOnly)
{
    StoreFolders folders;
    const PasswordKey first = folders.store().key();

    EXPECT_EQ(modeOf(folders.keyDirectory), 0700u);
    EXPECT_EQ(modeOf(folders.keyFile()), 0600u);
    const std::string key = readFile(folders.keyFile());
    ASSERT_EQ(key.size(), PasswordKey::size);
    EXPECT_EQ(std::filesystem::directory_iterator(folders.keyDirectory)->path(), folders.keyFile())
        << "nothing but the key is left in the folder";

    EXPECT_EQ(folders.store().key().bytes(), first.bytes());
    EXPECT_EQ(readFile(folders.keyFile()), key);
    PasswordKey::Bytes stored{};
    std::copy(key.begin(), key.end(), stored.begin());
    EXPECT_EQ(first.bytes(), PasswordKey(stored, thisMachine).bytes());
}

// Only sealing makes a key: reading with none (a listing, an unattended run)
// leaves nothing behind, not even the folder.
TEST(PasswordKeyStore, ReadingFindsOnlyTheKeyThatSealingMade)
{
    StoreFolders folders;
    EXPECT_FALSE(folders.store().existingKey().has_value());
    EXPECT_FALSE(std::filesystem::exists(folders.keyDirectory));

    const PasswordKey made = folders.store().key();
    const std::optional<PasswordKey> found = folders.store().existingKey();
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->bytes(), made.bytes());

    // A key that exists but cannot be used is refused as when sealing.
    std::filesystem::permissions(folders.keyFile(), std::filesystem::perms::group_read,
                                 std::filesystem::perm_options::add);
    EXPECT_THROW(folders.store().existingKey(), DatabaseError);
}

TEST(PasswordKeyStore, TwoUsersGetTwoKeys)
{
    StoreFolders one;
    StoreFolders other;
    const std::string stored = PasswordVault(one.store().key()).protect("Secret#1", sedeOwner);

    EXPECT_EQ(PasswordVault(one.store().key()).reveal(stored, "Sede", sedeOwner), "Secret#1");
    EXPECT_EQ(unreadableMessage(PasswordVault(other.store().key()), stored, "Sede"), sedeMessage);
}

TEST(PasswordKeyStore, TheCredentialTakesPrecedenceOverTheUsersKey)
{
    StoreFolders folders;
    const PasswordKey usersKey = folders.store().key();
    // A service's credentials folder that holds other credentials only.
    std::filesystem::create_directory(folders.credentials);
    writeFile(folders.credentials + "/other.key", std::string(32, 'o'));
    EXPECT_EQ(folders.store(true).key().bytes(), usersKey.bytes());

    const std::string credential(reinterpret_cast<const char*>(userKey(7).data()), PasswordKey::size);
    writeFile(folders.credentials + "/quorvane.key", credential);
    ::chmod((folders.credentials + "/quorvane.key").c_str(), 0444);
    EXPECT_EQ(folders.store(true).key().bytes(), PasswordKey(userKey(7), thisMachine).bytes());
    EXPECT_EQ(folders.store(false).key().bytes(), usersKey.bytes());
}

struct RefusedKey {
    const char* name;
    std::function<void(const std::string& keyFile)> arrange;
    std::string messageEnd; // after "The key file \"<path>\" "
};

void PrintTo(const RefusedKey& c, std::ostream* out) { *out << c.name; }

class PasswordKeyStoreRefuses : public testing::TestWithParam<RefusedKey> {};

TEST_P(PasswordKeyStoreRefuses, SayingHowToMendItAndLeavingItAlone)
{
    StoreFolders folders;
    folders.store().key();
    GetParam().arrange(folders.keyFile());
    struct stat before {};
    ::lstat(folders.keyFile().c_str(), &before);

    std::string expected = GetParam().messageEnd;
    for (std::size_t at; (at = expected.find("<path>")) != std::string::npos;)
        expected.replace(at, 6, folders.keyFile());
    EXPECT_EQ(refusal(folders.store()), "The key file \"" + folders.keyFile() + "\" " + expected);

    struct stat after {};
    ::lstat(folders.keyFile().c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

const std::string newKey = "remove it so that a new key is made, then enter the saved passwords again.";

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordKeyStoreRefuses,
    testing::Values(
        RefusedKey{"ReadableByOthers", [](const std::string& f) { ::chmod(f.c_str(), 0644); },
                   "can be read or changed by other users: make it its owner's alone with chmod 600 \"<path>\"."},
        RefusedKey{"ReadableByTheGroup", [](const std::string& f) { ::chmod(f.c_str(), 0640); },
                   "can be read or changed by other users: make it its owner's alone with chmod 600 \"<path>\"."},
        RefusedKey{"WritableByOthers", [](const std::string& f) { ::chmod(f.c_str(), 0602); },
                   "can be read or changed by other users: make it its owner's alone with chmod 600 \"<path>\"."},
        RefusedKey{"ALinkToAKey",
                   [](const std::string& f) {
                       std::filesystem::rename(f, f + ".real");
                       std::filesystem::create_symlink(f + ".real", f);
                   },
                   "is not a regular file: put the key file itself in its place, or " + newKey},
        RefusedKey{"AFolder",
                   [](const std::string& f) {
                       std::filesystem::remove(f);
                       std::filesystem::create_directory(f);
                   },
                   "is not a regular file: put the key file itself in its place, or " + newKey},
        RefusedKey{"AFifo",
                   [](const std::string& f) {
                       std::filesystem::remove(f);
                       ::mkfifo(f.c_str(), 0600);
                   },
                   "is not a regular file: put the key file itself in its place, or " + newKey},
        RefusedKey{"TooShort", [](const std::string& f) { std::filesystem::resize_file(f, 31); },
                   "is damaged (a key is 32 bytes long): restore it, or " + newKey},
        RefusedKey{"TooLong", [](const std::string& f) { std::filesystem::resize_file(f, 33); },
                   "is damaged (a key is 32 bytes long): restore it, or " + newKey}),
    [](const testing::TestParamInfo<RefusedKey>& info) { return std::string(info.param.name); });

TEST(PasswordKeyStore, RefusesAKeyFileOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    StoreFolders folders;
    folders.store().key();
    ASSERT_EQ(::chown(folders.keyFile().c_str(), 65534, 65534), 0);
    EXPECT_EQ(refusal(folders.store()), "The key file \"" + folders.keyFile() +
                                            "\" belongs to another user: if it is this user's key, give it to "
                                            "them with chown; otherwise " +
                                            newKey);
}

TEST(PasswordKeyStore, WithoutTheMachinesIdentityNamesTheFilesTried)
{
    TempDir dir;
    PasswordKeyStore::Places places;
    places.keyDirectory = dir.file("quorvane");
    places.identityFiles = {dir.file("machine-id"), dir.file("dbus-machine-id")};
    writeFile(dir.file("dbus-machine-id"), "\n");
    EXPECT_EQ(refusal(PasswordKeyStore(places)), "The identity of this machine cannot be read from " +
                                                     dir.file("machine-id") + " or " + dir.file("dbus-machine-id") +
                                                     ": saved passwords cannot be protected or read.");
}

TEST(PasswordKeyStore, FindsTheUsersFolderAsTheEnvironmentSays)
{
    TempDir home;
    TempDir config;
    ScopedVariable noCredentials("CREDENTIALS_DIRECTORY", std::nullopt);
    ScopedVariable homeVariable("HOME", home.path().string());
    {
        ScopedVariable configVariable("XDG_CONFIG_HOME", config.path().string());
        EXPECT_EQ(PasswordKeyStore::forThisUser().keyFilePath(), config.file("quorvane/quorvane.key"));
    }
    // Unset or relative: the default beside the home folder.
    for (const std::optional<std::string>& value : {std::optional<std::string>(), std::optional<std::string>("rel")}) {
        ScopedVariable configVariable("XDG_CONFIG_HOME", value);
        PasswordKeyStore store = PasswordKeyStore::forThisUser();
        EXPECT_EQ(store.keyFilePath(), home.file(".config/quorvane/quorvane.key"));
        store.key();
        EXPECT_EQ(modeOf(home.file(".config")), 0700u);
        EXPECT_EQ(modeOf(home.file(".config/quorvane/quorvane.key")), 0600u);
    }
}

class PasswordVaultRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(PasswordVaultRoundTrip, RevealsWhatWasProtected)
{
    const std::string& clear = GetParam();
    const PasswordVault vault(thisUsersKey());
    const std::string stored = vault.protect(clear, sedeOwner);

    EXPECT_TRUE(PasswordVault::isProtected(stored));
    EXPECT_EQ(stored.size(), PasswordVault::protectedLength(clear.size()));
    if (clear.size() >= 4) {
        EXPECT_EQ(stored.find(clear), std::string::npos);
    }
    EXPECT_EQ(vault.reveal(stored, "Sede", sedeOwner), clear);
    // Another vault on the same machine (a later run) reads it too.
    EXPECT_EQ(PasswordVault(thisUsersKey()).reveal(stored, "Sede", sedeOwner), clear);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordVaultRoundTrip,
                         testing::Values(std::string(), std::string("s"), std::string("Secret#1"),
                                         std::string("P\xC3\xA4sswort \xE2\x82\xAC \xF0\x9F\x94\x91"),
                                         std::string("with\0nul", 8), std::string(128, 'x'), std::string(128, '\xFF')));

TEST(PasswordVault, TakesValuesWithoutTheMarkerAsClearPasswords)
{
    const PasswordVault vault(thisUsersKey());
    for (const std::string clear :
         {"", "secret", "QV1", "qv1:abc", " QV1:abc", "QV2:abc", "qv-xchacha20poly1305:abc", "QV-XCHACHA20POLY1305"}) {
        EXPECT_FALSE(PasswordVault::isProtected(clear)) << clear;
        EXPECT_EQ(vault.reveal(clear, "Sede", sedeOwner), clear);
    }
}

TEST(PasswordVault, AnotherKeysValueAsksForThePasswordAgain)
{
    const std::string stored = PasswordVault(PasswordKey(userKey(0), otherMachine)).protect("Secret#1", sedeOwner);
    const PasswordVault vault(thisUsersKey());

    const std::string message = unreadableMessage(vault, stored, "Sede");
    EXPECT_EQ(message, sedeMessage);
    EXPECT_EQ(message.find("Secret#1"), std::string::npos);
    EXPECT_EQ(unreadableMessage(vault, stored, "Milano \"centro\""),
              "The saved password of \"Milano \"centro\"\" cannot be read on this machine: enter its "
              "password again.");
}

struct Damage {
    const char* name;
    std::function<std::string(const std::string& stored)> apply;
};

// Failures name the case rather than dump its bytes.
void PrintTo(const Damage& c, std::ostream* out) { *out << c.name; }

class PasswordVaultDamaged : public testing::TestWithParam<Damage> {};

TEST_P(PasswordVaultDamaged, IsRefusedNamingTheConnection)
{
    const PasswordVault vault(thisUsersKey());
    const std::string stored = vault.protect("Secret#1", sedeOwner);
    const std::string damaged = GetParam().apply(stored);
    ASSERT_NE(damaged, stored);
    ASSERT_TRUE(PasswordVault::isProtected(damaged));

    EXPECT_EQ(unreadableMessage(vault, damaged, "Sede"), sedeMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordVaultDamaged,
    testing::Values(
        Damage{"MarkerOnly", [](const std::string&) { return std::string(PasswordVault::marker); }},
        Damage{"NotBase64",
               [](const std::string& s) { return s.substr(0, markerLength) + "!!!!" + s.substr(markerLength + 4); }},
        Damage{"LastCharacterCut", [](const std::string& s) { return s.substr(0, s.size() - 1); }},
        Damage{"TrailingJunk", [](const std::string& s) { return s + "#"; }},
        Damage{"ExtraBlockAppended", [](const std::string& s) { return s + "AAAA"; }},
        Damage{"BlankInside",
               [](const std::string& s) { return s.substr(0, markerLength + 8) + " " + s.substr(markerLength + 8); }},
        Damage{"UrlSafeCharacter",
               [](const std::string& s) { return s.substr(0, markerLength) + "-" + s.substr(markerLength + 1); }},
        Damage{"NonceChanged", [](const std::string& s) { return flipped(s, markerLength + 4); }},
        Damage{"SealedTextChanged", [](const std::string& s) { return flipped(s, s.size() - 8); }},
        Damage{"ShorterThanNonceAndTag",
               [](const std::string&) { return storedForm(std::vector<unsigned char>(39, 7)); }},
        Damage{"OnlyNonceAndTag", [](const std::string&) { return storedForm(std::vector<unsigned char>(40, 7)); }}),
    [](const testing::TestParamInfo<Damage>& testCase) { return std::string(testCase.param.name); });

TEST(PasswordVault, ProtectsTheSamePasswordDifferentlyEachTime)
{
    const PasswordVault vault(thisUsersKey());
    const std::string first = vault.protect("Secret#1", sedeOwner);
    const std::string second = vault.protect("Secret#1", sedeOwner);

    EXPECT_NE(first, second);
    EXPECT_EQ(vault.reveal(first, "Sede", sedeOwner), "Secret#1");
    EXPECT_EQ(vault.reveal(second, "Sede", sedeOwner), "Secret#1");
}

// The stored layout is what other versions of the program read: the marker,
// then standard base64 of the nonce and the sealed password, sealed with the
// marker, host and user (each after its 32-bit little-endian length) as
// associated data. Built here with the library directly rather than through
// protect().
TEST(PasswordVault, RevealsTheStoredLayout)
{
    const std::string clear = "Secret#1";
    constexpr std::size_t nonceBytes = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
    std::vector<unsigned char> bytes(nonceBytes + crypto_aead_xchacha20poly1305_ietf_ABYTES + clear.size());
    for (std::size_t i = 0; i < nonceBytes; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    const std::string data =
        std::string(PasswordVault::marker) + std::string("\x03\0\0\0", 4) + "srv" + std::string("\x02\0\0\0", 4) + "sa";
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes.data() + nonceBytes, nullptr,
                                               reinterpret_cast<const unsigned char*>(clear.data()), clear.size(),
                                               reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                               nullptr, bytes.data(), thisUsersKey().bytes().data());

    EXPECT_EQ(PasswordVault(thisUsersKey()).reveal(storedForm(bytes), "Sede", {"srv", "sa"}), clear);
}

TEST(PasswordVault, ProtectedLengthIsTheLengthProtectGives)
{
    const PasswordVault vault(thisUsersKey());
    // Marker and the base64 of a 24-byte nonce and a 16-byte tag.
    EXPECT_EQ(PasswordVault::protectedLength(0), markerLength + 56u);
    for (std::size_t length = 0; length <= 200; ++length)
        ASSERT_EQ(vault.protect(std::string(length, 'p'), sedeOwner).size(), PasswordVault::protectedLength(length))
            << length;
}

// A value opens only for the host and user it was saved with: moved to
// another row, or left in a row whose host someone changed, it is unusable.
class PasswordVaultOtherOwner : public testing::TestWithParam<PasswordVault::Owner> {};

TEST_P(PasswordVaultOtherOwner, CannotUndoTheValue)
{
    const PasswordVault vault(thisUsersKey());
    const std::string stored = vault.protect("Secret#1", {"srv1", "sa"});
    ASSERT_EQ(vault.reveal(stored, "Sede", {"srv1", "sa"}), "Secret#1");

    EXPECT_EQ(unreadableMessage(vault, stored, "Sede", GetParam()), sedeMessage);
}

INSTANTIATE_TEST_SUITE_P(Owners, PasswordVaultOtherOwner,
                         testing::Values(PasswordVault::Owner{"evil.example.com", "sa"},
                                         PasswordVault::Owner{"srv1", "backup"}, PasswordVault::Owner{"SRV1", "sa"},
                                         PasswordVault::Owner{"srv1s", "a"}, PasswordVault::Owner{"sa", "srv1"},
                                         PasswordVault::Owner{"", ""}));

TEST(PasswordVault, ValuesOfTheRetiredSchemeAskForThePasswordAgain)
{
    const PasswordVault vault(thisUsersKey());
    const std::string retired = "QV1:AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJw==";
    EXPECT_TRUE(PasswordVault::isProtected(retired));
    EXPECT_EQ(unreadableMessage(vault, retired, "Sede"), sedeMessage);
}
