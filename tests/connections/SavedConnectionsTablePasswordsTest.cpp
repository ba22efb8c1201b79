// Passwords in the saved-connections table: stored protected, never in
// clear, tied to this user's key and to the row's host and user, and wiped
// from memory whenever a row lets one go.

#include "Fixtures.h"
#include "SavedConnections.h"
#include "SavedConnectionsTableSetup.h"
#include "ScopedVariable.h"
#include "TempDir.h"

#include "connections/PasswordKeyStore.h"
#include "connections/PasswordVault.h"
#include "connections/SavedConnection.h"
#include "connections/SavedConnectionsTable.h"
#include "connections/Secret.h"
#include "errors/DatabaseError.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Every block this test program gives back to the heap through operator
// delete is searched for the texts set here, while they are set: a password
// in clear must be wiped before its memory goes back.
struct FreedMemoryWatch {
    std::vector<std::string_view> secrets;
    bool armed = false;
    std::string_view found; // the first secret found
};

FreedMemoryWatch& freedMemoryWatch()
{
    static FreedMemoryWatch watch;
    return watch;
}

void searchFreed(void* block)
{
    FreedMemoryWatch& w = freedMemoryWatch();
    if (!block || !w.armed)
        return;
    std::size_t size = malloc_usable_size(block);
    for (std::string_view secret : w.secrets)
        if (w.found.empty() && memmem(block, size, secret.data(), secret.size()))
            w.found = secret;
}

} // namespace

// Every plain form of the operators is replaced, so that what one allocates
// another frees (the aligned ones keep the library's, which pair up alike).
// Those that call malloc and free stay out of line: inlined, they would show
// the compiler a malloc'd block going to operator delete, or a new'd one to
// free, which it takes for a mismatch.
[[gnu::noinline]] void* operator new(std::size_t size)
{
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return std::malloc(size ? size : 1);
}

[[gnu::noinline]] void operator delete(void* block) noexcept
{
    searchFreed(block);
    std::free(block);
}
void operator delete[](void* block) noexcept { ::operator delete(block); }
void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { ::operator delete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { ::operator delete(block); }

TEST(SavedConnectionsTablePasswords, ClearPasswordIsReadAndStoredProtectedOnSave)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|InChiaro42"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_EQ(t.fieldText("pass"), "InChiaro42");
    t.edit();
    t.setFieldText("host", "other");
    t.post();
    std::string file = readFile(dir.file("list.srv"));
    EXPECT_EQ(file.find("InChiaro42"), std::string::npos);
    EXPECT_NE(file.find(PasswordVault::marker), std::string::npos);
    SavedConnectionsTable again;
    openTableIn(again, dir.path());
    EXPECT_EQ(again.fieldText("pass"), "InChiaro42");
}

TEST(SavedConnectionsTablePasswords, NewPasswordNeverReachesTheFileInClear)
{
    TempDir dir;
    createTable(dir, {});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.append();
    t.setFieldText("descr", "x");
    t.setFieldText("pass", "Segretissimo!");
    t.post();
    EXPECT_EQ(readFile(dir.file("list.srv")).find("Segretissimo!"), std::string::npos);
    EXPECT_EQ(t.fieldText("pass"), "Segretissimo!");
}

TEST(SavedConnectionsTablePasswords, AnotherKeysPasswordGivesAClearMessageAndStaysStored)
{
    std::string foreign = PasswordVault(PasswordKey(PasswordKey::Bytes{}, "another machine")).protect("pw", {"h", "u"});
    TempDir dir;
    createTable(dir, {"Sede|h|0|u|" + foreign});
    // This user has a key of their own, which cannot open the value.
    PasswordKeyStore::forThisUser().key();
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    try {
        t.fieldText("pass");
        FAIL();
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.kind(), ErrorKind::UnreadablePassword);
        std::string m = e.what();
        EXPECT_NE(m.find("\"Sede\""), std::string::npos) << m;
        EXPECT_NE(m.find("again"), std::string::npos) << m;
    }
    t.edit();
    t.setFieldText("host", "h2");
    t.post();
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "Sede|h2|0|u|" + foreign + "||");
    t.edit();
    t.setFieldText("pass", "nuova");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "nuova");
}

// A password in clear held for a row being edited is wiped when it is
// replaced, saved, cancelled or deleted, and so is one read in clear from the
// file once the row is saved protected.
TEST(SavedConnectionsTablePasswords, ClearPasswordsAreWipedWhenTheRowDropsThem)
{
    const std::string stored = "StoredInClear-4f1c9a7e2b";
    const std::string replaced = "Replaced-9c3e1b7a5d2f";
    const std::string saved = "Saved-2a7f9e1c4b8d";
    const std::string cancelled = "Cancelled-7e2b9f4a1c6d";
    const std::string deleted = "Deleted-5b8e2c9f1a7d";
    TempDir dir;
    createTable(dir, {"a|h|0|u|" + stored, "b|h|0|u|p", "c|h|0|u|p"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    FreedMemoryWatch& watch = freedMemoryWatch();
    watch.secrets = {stored, replaced, saved, cancelled, deleted};
    watch.found = {};
    watch.armed = true;

    t.edit();
    t.setFieldText("host", "other"); // the stored password is saved protected
    t.post();
    t.edit();
    t.setFieldText("pass", replaced);
    t.setFieldText("pass", saved);
    t.next();
    t.edit();
    t.setFieldText("pass", cancelled);
    t.cancel();
    t.edit();
    t.setFieldText("pass", deleted);
    t.remove();

    watch.armed = false;
    EXPECT_EQ(watch.found, "") << "a password in clear went back to the heap unwiped";
    EXPECT_EQ(readFile(dir.file("list.srv")).find(stored), std::string::npos);
}

// Every holder of a clear password is a Secret (or a PasswordKey for the
// key): neither can be copied by accident, and a Secret wipes every buffer it
// lets go of, however it grows, moves or ends.
static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
static_assert(!std::is_copy_constructible_v<PasswordKey> && !std::is_copy_assignable_v<PasswordKey>);
static_assert(!std::is_copy_constructible_v<SavedConnection>);

TEST(SavedConnectionsTablePasswords, ASecretWipesWhatItLetsGo)
{
    const std::string typed = "Typed-8d2f6a1c9e3b7a5d4c2e1f0a9b8c7d6e";
    const std::string moved = "Moved-3c7e1a9f5b2d8c4e6a1f3b9d7c5e2a8f";
    FreedMemoryWatch& watch = freedMemoryWatch();
    watch.secrets = {typed, moved};
    watch.found = {};
    watch.armed = true;
    {
        Secret grown;
        for (char c : typed) // outgrows its buffer several times
            grown.push_back(c);
        Secret taken(std::move(grown));
        taken = Secret(moved);
        Secret other("Another secret, long enough to live on the heap");
        other = std::move(taken);
        EXPECT_EQ(other.view(), moved);
        other.clear();
        EXPECT_TRUE(other.empty());
    }
    watch.armed = false;
    EXPECT_EQ(watch.found, "") << "a secret went back to the heap unwiped";
}

// The password as this user's key protects it for `owner`.
std::string protectedHere(const std::string& clear, const PasswordVault::Owner& owner)
{
    return PasswordVault(PasswordKeyStore::forThisUser().key()).protect(clear, owner);
}

std::string unreadableMessageOf(const SavedConnectionsTable& t)
{
    try {
        return "(read " + t.fieldText("pass") + ")";
    } catch (const DatabaseError& e) {
        if (e.kind() != ErrorKind::UnreadablePassword)
            throw;
        return e.what();
    }
}

std::string unreadableMessageFor(const std::string& description)
{
    return "The saved password of \"" + description + "\" cannot be read on this machine: enter its password again.";
}

TEST(SavedConnectionsTablePasswords, AnotherUsersKeyCannotUndoThem)
{
    TempDir dir;
    TempDir otherUsersConfig;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    {
        ScopedVariable otherUser("XDG_CONFIG_HOME", otherUsersConfig.path().string());
        SavedConnectionsTable t;
        openTableIn(t, dir.path());
        // A user with no key at all is told which key file is missing, not
        // to enter the password again.
        EXPECT_EQ(unreadableMessageOf(t), "The saved password of \"Sede\" cannot be read on this machine: its key file "
                                          "\"" +
                                              otherUsersConfig.file("quorvane/quorvane.key") +
                                              "\" is not there. Run as the user who saved the password (with that "
                                              "user's home folder), whose key it needs.");
        PasswordKeyStore::forThisUser().key();
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor("Sede"));
    }
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
}

// A value in the file that was saved for another host or user, as when
// someone points a row at their own server without knowing its password.
TEST(SavedConnectionsTablePasswords, AValueSavedForAnotherHostOrUserCannotBeUndone)
{
    const std::string value = protectedHere("Segreto1", {"srv1", "sa"});
    TempDir dir;
    createTable(dir, {"Sede|srv1|0|sa|" + value, "Altro host|evil.example.com|0|sa|" + value,
                      "Altro utente|srv1|0|admin|" + value});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    moveToDescription(t, "Sede");
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    for (const std::string description : {"Altro host", "Altro utente"}) {
        moveToDescription(t, description);
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description));
        // Saving the row without a new password keeps the value unusable.
        t.edit();
        t.setFieldText("descr", description + "!");
        t.post();
        EXPECT_EQ(unreadableMessageOf(t), unreadableMessageFor(description + "!"));
    }
}

TEST(SavedConnectionsTablePasswords, APasswordFollowsItsRowToANewHostAndUser)
{
    TempDir dir;
    writeSavedConnections(dir.path(), {{"Sede", "srv1", 0, "sa", "Segreto1"}});
    const std::string before = runOracle({"dump", dir.path().string()}).lines.at(0);
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("host", "srv2,1433");
    t.setFieldText("user", "backup");
    // An edit not yet saved still gives the password.
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    t.post();
    EXPECT_EQ(t.fieldText("pass"), "Segreto1");
    const std::string after = runOracle({"dump", dir.path().string()}).lines.at(0);
    EXPECT_NE(after.substr(after.find("|backup|")), before.substr(before.find("|sa|")));

    SavedConnectionsTable again;
    openTableIn(again, dir.path());
    EXPECT_EQ(again.fieldText("pass"), "Segreto1");
}

TEST(SavedConnectionsTablePasswords, ProtectedFormThatDoesNotFitRefusesTheSaveAndKeepsTheEdit)
{
    TempDir dir;
    createTable(dir, {"a|h|0|u|p"}, {"--width-pass", "40"});
    SavedConnectionsTable t;
    openTableIn(t, dir.path());
    t.edit();
    t.setFieldText("pass", "una password piuttosto lunga");
    EXPECT_THROW(t.post(), DatabaseError);
    EXPECT_EQ(t.state(), SavedConnectionsTable::State::Edit);
    EXPECT_TRUE(t.modified());
    EXPECT_EQ(t.fieldText("pass"), "una password piuttosto lunga");
    EXPECT_EQ(runOracle({"dump", dir.path().string()}).lines.at(0), "a|h|0|u|p||");
}
