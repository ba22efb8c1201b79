#include "connections/MachineKey.h"
#include "connections/PasswordVault.h"
#include "connections/UnreadablePasswordError.h"
#include "errors/DatabaseError.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <sodium.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

using quorvane::DatabaseError;
using quorvane::MachineKey;
using quorvane::PasswordVault;
using quorvane::UnreadablePasswordError;

namespace {

// What protect() gives for a password of `clearLength` bytes: the marker and
// the standard base64 of nonce, tag and sealed text. The column must hold it.
std::size_t protectedLength(std::size_t clearLength)
{
    constexpr std::size_t overhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    return PasswordVault::marker.size() +
           sodium_base64_encoded_len(overhead + clearLength, sodium_base64_VARIANT_ORIGINAL) - 1;
}

const std::string thisMachine = "0123456789abcdef0123456789abcdef";
const std::string otherMachine = "fedcba9876543210fedcba9876543210";

std::string hex(const std::array<unsigned char, MachineKey::size>& bytes)
{
    std::string text(bytes.size() * 2 + 1, '\0');
    sodium_bin2hex(text.data(), text.size(), bytes.data(), bytes.size());
    text.pop_back();
    return text;
}

void writeFile(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

std::string unreadableMessage(const PasswordVault& vault, const std::string& stored,
                              const std::string& connection)
{
    try {
        vault.reveal(stored, connection);
    } catch (const UnreadablePasswordError& error) {
        return error.what();
    }
    return "(revealed)";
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

} // namespace

// Saved passwords depend on this derivation staying the same: the expected key
// was computed independently with Python's hashlib.blake2b(identity,
// key=b"quorvane saved-connection password v1", digest_size=32).
TEST(MachineKey, IsBlake2bOfTheIdentityUnderOurContext)
{
    EXPECT_EQ(hex(MachineKey(thisMachine).bytes()),
              "5cf25865fbbe1bea54efd8f16f69ab9f0229a0672c44bcf66424acf4c651fddc");
    EXPECT_NE(MachineKey(thisMachine).bytes(), MachineKey(otherMachine).bytes());
}

TEST(MachineKey, ReadsTheFirstIdentityFileThatHasOne)
{
    quorvane::test::TempDir dir;
    const std::string missing = dir.file("missing");
    const std::string blank = dir.file("blank");
    const std::string present = dir.file("present");
    writeFile(blank, " \n");
    writeFile(present, "  " + thisMachine + "\n");

    EXPECT_EQ(MachineKey::fromIdentityFiles({missing, blank, present}).bytes(),
              MachineKey(thisMachine).bytes());
    writeFile(missing, otherMachine + "\n");
    EXPECT_EQ(MachineKey::fromIdentityFiles({missing, present}).bytes(),
              MachineKey(otherMachine).bytes());
}

TEST(MachineKey, WithoutAnIdentityNamesTheFilesTried)
{
    quorvane::test::TempDir dir;
    const std::string first = dir.file("machine-id");
    const std::string second = dir.file("dbus-machine-id");
    writeFile(second, "\n");
    try {
        MachineKey::fromIdentityFiles({first, second});
        FAIL() << "a key without an identity";
    } catch (const DatabaseError& error) {
        EXPECT_EQ(std::string(error.what()), "The identity of this machine cannot be read from " + first +
                                                 " or " + second +
                                                 ": saved passwords cannot be protected or read.");
    }
}

class PasswordVaultRoundTrip : public testing::TestWithParam<std::string> {};

TEST_P(PasswordVaultRoundTrip, RevealsWhatWasProtected)
{
    const std::string& clear = GetParam();
    const PasswordVault vault(MachineKey{thisMachine});
    const std::string stored = vault.protect(clear);

    EXPECT_TRUE(PasswordVault::isProtected(stored));
    EXPECT_EQ(stored.size(), protectedLength(clear.size()));
    if (clear.size() >= 4) {
        EXPECT_EQ(stored.find(clear), std::string::npos);
    }
    EXPECT_EQ(vault.reveal(stored, "Sede"), clear);
    // Another vault on the same machine (a later run) reads it too.
    EXPECT_EQ(PasswordVault(MachineKey{thisMachine}).reveal(stored, "Sede"), clear);
}

INSTANTIATE_TEST_SUITE_P(Passwords, PasswordVaultRoundTrip,
                         testing::Values(std::string(), std::string("s"), std::string("Secret#1"),
                                         std::string("P\xC3\xA4sswort \xE2\x82\xAC \xF0\x9F\x94\x91"),
                                         std::string("with\0nul", 8), std::string(128, 'x'),
                                         std::string(128, '\xFF')));

TEST(PasswordVault, TakesValuesWithoutTheMarkerAsClearPasswords)
{
    const PasswordVault vault(MachineKey{thisMachine});
    for (const std::string clear : {"", "secret", "QV1", "qv1:abc", " QV1:abc", "QV2:abc"}) {
        EXPECT_FALSE(PasswordVault::isProtected(clear)) << clear;
        EXPECT_EQ(vault.reveal(clear, "Sede"), clear);
    }
}

TEST(PasswordVault, AnotherMachinesValueAsksForThePasswordAgain)
{
    const std::string stored = PasswordVault(MachineKey{otherMachine}).protect("Secret#1");
    const PasswordVault vault(MachineKey{thisMachine});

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
void PrintTo(const Damage& c, std::ostream* out)
{
    *out << c.name;
}

class PasswordVaultDamaged : public testing::TestWithParam<Damage> {};

TEST_P(PasswordVaultDamaged, IsRefusedNamingTheConnection)
{
    const PasswordVault vault(MachineKey{thisMachine});
    const std::string stored = vault.protect("Secret#1");
    const std::string damaged = GetParam().apply(stored);
    ASSERT_NE(damaged, stored);
    ASSERT_TRUE(PasswordVault::isProtected(damaged));

    EXPECT_EQ(unreadableMessage(vault, damaged, "Sede"), sedeMessage);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordVaultDamaged,
    testing::Values(
        Damage{"MarkerOnly", [](const std::string&) { return std::string(PasswordVault::marker); }},
        Damage{"NotBase64", [](const std::string& s) { return s.substr(0, markerLength) + "!!!!" + s.substr(markerLength + 4); }},
        Damage{"LastCharacterCut", [](const std::string& s) { return s.substr(0, s.size() - 1); }},
        Damage{"TrailingJunk", [](const std::string& s) { return s + "#"; }},
        Damage{"ExtraBlockAppended", [](const std::string& s) { return s + "AAAA"; }},
        Damage{"BlankInside", [](const std::string& s) { return s.substr(0, 20) + " " + s.substr(20); }},
        Damage{"UrlSafeCharacter", [](const std::string& s) { return s.substr(0, markerLength) + "-" + s.substr(markerLength + 1); }},
        Damage{"NonceChanged", [](const std::string& s) { return flipped(s, markerLength + 4); }},
        Damage{"SealedTextChanged", [](const std::string& s) { return flipped(s, s.size() - 8); }},
        Damage{"ShorterThanNonceAndTag", [](const std::string&) { return storedForm(std::vector<unsigned char>(39, 7)); }},
        Damage{"OnlyNonceAndTag", [](const std::string&) { return storedForm(std::vector<unsigned char>(40, 7)); }}),
    [](const testing::TestParamInfo<Damage>& testCase) { return std::string(testCase.param.name); });

TEST(PasswordVault, ProtectsTheSamePasswordDifferentlyEachTime)
{
    const PasswordVault vault(MachineKey{thisMachine});
    const std::string first = vault.protect("Secret#1");
    const std::string second = vault.protect("Secret#1");

    EXPECT_NE(first, second);
    EXPECT_EQ(vault.reveal(first, "Sede"), "Secret#1");
    EXPECT_EQ(vault.reveal(second, "Sede"), "Secret#1");
}

// The stored layout is what other versions of the program read: the marker,
// then standard base64 of the nonce and the sealed password. Built here with
// the library directly rather than through protect().
TEST(PasswordVault, RevealsTheStoredLayout)
{
    const MachineKey key(thisMachine);
    const std::string clear = "Secret#1";
    std::vector<unsigned char> bytes(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + clear.size());
    for (std::size_t i = 0; i < crypto_secretbox_NONCEBYTES; ++i)
        bytes[i] = static_cast<unsigned char>(i);
    crypto_secretbox_easy(bytes.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(clear.data()), clear.size(), bytes.data(),
                          key.bytes().data());

    EXPECT_EQ(PasswordVault(key).reveal(storedForm(bytes), "Sede"), clear);
}

TEST(PasswordVault, ProtectedLengthIsTheLengthProtectGives)
{
    const PasswordVault vault(MachineKey{thisMachine});
    // Marker and the base64 of a 24-byte nonce and a 16-byte tag.
    EXPECT_EQ(protectedLength(0), 4u + 56u);
    for (std::size_t length = 0; length <= 200; ++length)
        ASSERT_EQ(vault.protect(std::string(length, 'p')).size(), protectedLength(length))
            << length;
}
