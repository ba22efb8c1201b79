#include "connections/PasswordKeyStore.h"

#include "connections/ConfigurationHome.h"
#include "errors/DatabaseError.h"

#include <sodium.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {

namespace {

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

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

// Which checks a key's file must pass: the user's own file those of ssh and
// .pgpass; a credential lives in the service manager's private folder and
// is owned as the service manager decides.
enum class KeyOrigin { UserFile, Credential };

// The key in `path`, or nothing when there is no such file.
std::optional<PasswordKey::Bytes> readKey(const std::string& path, KeyOrigin origin)
{
    // No links followed, and no wait on a fifo put in the key's place.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0 && errno == ENOENT)
        return std::nullopt;
    const bool credential = origin == KeyOrigin::Credential;
    const auto fail = [&](Problem keyFile, Problem credentialFile, int error = 0) {
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = path,
                             .systemError = error,
                             .problem = credential ? credentialFile : keyFile,
                             .limit = PasswordKey::Bytes().size()});
    };
    if (fd.get() < 0 && errno != ELOOP)
        fail(Problem::KeyUnreadable, Problem::CredentialUnreadable, errno);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        fail(Problem::KeyNotAFile, Problem::CredentialNotAFile);
    // A credential is owned as the service manager decides.
    if (!credential && st.st_uid != ::geteuid())
        fail(Problem::KeyOfAnotherUser, Problem::KeyOfAnotherUser);
    if (!credential && (st.st_mode & 077) != 0)
        fail(Problem::KeyOpenToOthers, Problem::KeyOpenToOthers);
    PasswordKey::Bytes key{};
    if (st.st_size != static_cast<off_t>(key.size()) ||
        ::read(fd.get(), key.data(), key.size()) != static_cast<ssize_t>(key.size()))
        fail(Problem::KeyDamaged, Problem::CredentialDamaged);
    return key;
}

// Makes `path` and the folders above it that are missing, for the owner only.
void makeFolders(const std::string& path)
{
    for (std::size_t at = 1; at != std::string::npos; ++at) {
        at = path.find('/', at);
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                                 .file = folder,
                                 .systemError = errno,
                                 .problem = Problem::KeyFolderNotMade});
        if (at == std::string::npos)
            break;
    }
}

// A new random key in `path`. It is written whole under a name of its own
// first (O_EXCL, owner only) and then linked to `path`, which never replaces
// a file already there: of two first runs at the same time, one key wins and
// both use it.
void createKey(const std::string& directory, const std::string& path)
{
    makeFolders(directory);
    std::string temporary = directory + "/.quorvane.key.XXXXXX";
    Descriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    const auto fail = [&](Problem problem) {
        const int error = errno;
        ::unlink(temporary.c_str());
        throw DatabaseError(
            {.kind = ErrorKind::UnreadablePassword, .file = path, .systemError = error, .problem = problem});
    };
    if (fd.get() < 0)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = directory,
                             .systemError = errno,
                             .problem = Problem::KeyNotMadeIn});
    PasswordKey::Bytes key{};
    randombytes_buf(key.data(), key.size());
    const bool written = ::fchmod(fd.get(), 0600) == 0 &&
                         ::write(fd.get(), key.data(), key.size()) == static_cast<ssize_t>(key.size()) &&
                         ::fsync(fd.get()) == 0;
    sodium_memzero(key.data(), key.size());
    if (!written)
        fail(Problem::KeyNotWritten);
    if (::link(temporary.c_str(), path.c_str()) != 0 && errno != EEXIST)
        fail(Problem::KeyNotStored);
    ::unlink(temporary.c_str());
    Descriptor folder(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

} // namespace

PasswordKeyStore PasswordKeyStore::forThisUser()
{
    Places places;
    if (std::string credentials = absolutePathVariable("CREDENTIALS_DIRECTORY"); !credentials.empty())
        places.credentialsDirectory = credentials;
    const auto home = configurationHome();
    if (!home)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .problem = Problem::NoHomeFolder,
                             .files = {"HOME", "XDG_CONFIG_HOME"}});
    places.keyDirectory = *home + "/quorvane";
    places.identityFiles = {"/etc/machine-id", "/var/lib/dbus/machine-id"};
    return PasswordKeyStore(std::move(places));
}

std::optional<PasswordKey::Bytes> PasswordKeyStore::storedUserKey() const
{
    if (places_.credentialsDirectory)
        if (auto key = readKey(*places_.credentialsDirectory + "/" + keyFileName, KeyOrigin::Credential))
            return key;
    return readKey(keyFilePath(), KeyOrigin::UserFile);
}

PasswordKey::Bytes PasswordKeyStore::createUserKey() const
{
    const std::string path = keyFilePath();
    createKey(places_.keyDirectory, path);
    if (auto key = readKey(path, KeyOrigin::UserFile))
        return *key;
    throw DatabaseError({.kind = ErrorKind::UnreadablePassword, .file = path, .problem = Problem::KeyVanished});
}

std::string PasswordKeyStore::machineIdentity() const
{
    for (const auto& path : places_.identityFiles)
        if (auto identity = identityIn(path))
            return *identity;
    throw DatabaseError(
        {.kind = ErrorKind::UnreadablePassword, .problem = Problem::NoMachineIdentity, .files = places_.identityFiles});
}

} // namespace quorvane
