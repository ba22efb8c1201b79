#include "connections/PasswordKeyStore.h"

#include "errors/DatabaseError.h"
#include "text/Utf16.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

// windows.h first: the others build on its types.
#include <windows.h>

#include <dpapi.h>
#include <shlobj.h>

namespace quorvane {

namespace {

// The key file holds the user's 32 bytes sealed by the system's data
// protection for this Windows user (CryptProtectData without
// CRYPTPROTECT_LOCAL_MACHINE): another account, or a copy of the file on
// another machine, cannot open it, and no permission bits need checking.
constexpr std::size_t kLongestSealedKey = 64 * 1024;

std::wstring wide(const std::string& text)
{
    const std::u16string units = utf16FromUtf8(text);
    return std::wstring(units.begin(), units.end());
}

std::string utf8(const wchar_t* text) { return utf8FromUtf16(std::u16string(reinterpret_cast<const char16_t*>(text))); }

std::string windowsReason(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// Closes a descriptor when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            _close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

// Frees what the data protection calls hand back, wiped first.
class SystemBlob {
public:
    SystemBlob() = default;
    ~SystemBlob()
    {
        if (blob.pbData != nullptr) {
            SecureZeroMemory(blob.pbData, blob.cbData);
            LocalFree(blob.pbData);
        }
    }
    SystemBlob(const SystemBlob&) = delete;
    SystemBlob& operator=(const SystemBlob&) = delete;
    DATA_BLOB blob{};
};

// The sealed bytes in `path`, or nothing when there is no such file.
std::optional<std::string> readSealed(const std::string& path)
{
    Descriptor fd(_wopen(wide(path).c_str(), _O_RDONLY | _O_BINARY));
    if (fd.get() < 0 && errno == ENOENT)
        return std::nullopt;
    if (fd.get() < 0)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = path,
                             .systemError = errno,
                             .problem = Problem::KeyUnreadable});
    std::string sealed(kLongestSealedKey + 1, '\0');
    const int got = _read(fd.get(), sealed.data(), static_cast<unsigned>(sealed.size()));
    if (got <= 0 || static_cast<std::size_t>(got) > kLongestSealedKey)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = path,
                             .problem = Problem::KeyDamaged,
                             .limit = PasswordKey::Bytes().size()});
    sealed.resize(static_cast<std::size_t>(got));
    return sealed;
}

PasswordKey::Bytes unseal(const std::string& sealed, const std::string& path)
{
    DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.data()))};
    SystemBlob out;
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob))
        throw DatabaseError(
            {.kind = ErrorKind::UnreadablePassword, .file = path, .problem = Problem::KeySealedForAnother});
    PasswordKey::Bytes key{};
    if (out.blob.cbData != key.size())
        throw DatabaseError(
            {.kind = ErrorKind::UnreadablePassword, .file = path, .problem = Problem::KeyDamaged, .limit = key.size()});
    std::copy(out.blob.pbData, out.blob.pbData + key.size(), key.begin());
    return key;
}

std::string sealNewKey()
{
    PasswordKey::Bytes key{};
    randombytes_buf(key.data(), key.size());
    DATA_BLOB in{static_cast<DWORD>(key.size()), key.data()};
    SystemBlob out;
    const BOOL sealed =
        CryptProtectData(&in, L"Quorvane", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out.blob);
    const DWORD error = GetLastError();
    sodium_memzero(key.data(), key.size());
    if (!sealed)
        throw DatabaseError(
            {.kind = ErrorKind::UnreadablePassword, .detail = windowsReason(error), .problem = Problem::KeyNotSealed});
    return std::string(reinterpret_cast<const char*>(out.blob.pbData), out.blob.cbData);
}

// A new sealed key in `path`. It is written whole under a name of its own
// first and then moved to `path` without replacing a file already there: of
// two first runs at the same time, one key wins and both use it.
void createKey(const std::string& directory, const std::string& path)
{
    if (!CreateDirectoryW(wide(directory).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = directory,
                             .systemError = EACCES,
                             .problem = Problem::KeyFolderNotMade});
    const std::string sealed = sealNewKey();
    const std::string temporary = path + "." + std::to_string(GetCurrentProcessId()) + ".new";
    int fd = _wopen(wide(temporary).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0)
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .file = directory,
                             .systemError = errno,
                             .problem = Problem::KeyNotMadeIn});
    const bool written =
        _write(fd, sealed.data(), static_cast<unsigned>(sealed.size())) == static_cast<int>(sealed.size()) &&
        _commit(fd) == 0;
    const int error = errno;
    _close(fd);
    const auto fail = [&](Problem problem, int number) {
        _wunlink(wide(temporary).c_str());
        throw DatabaseError(
            {.kind = ErrorKind::UnreadablePassword, .file = path, .systemError = number, .problem = problem});
    };
    if (!written)
        fail(Problem::KeyNotWritten, error);
    if (!MoveFileExW(wide(temporary).c_str(), wide(path).c_str(), MOVEFILE_WRITE_THROUGH) &&
        GetLastError() != ERROR_ALREADY_EXISTS && GetLastError() != ERROR_FILE_EXISTS)
        fail(Problem::KeyNotStored, EACCES);
    _wunlink(wide(temporary).c_str());
}

std::string applicationData()
{
    PWSTR folder = nullptr;
    const HRESULT found = SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &folder);
    std::string path = SUCCEEDED(found) && folder != nullptr ? utf8(folder) : std::string();
    CoTaskMemFree(folder);
    if (path.empty())
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .problem = Problem::NoApplicationDataFolder,
                             .files = {"%APPDATA%"}});
    return path;
}

constexpr const wchar_t* kIdentityKey = L"SOFTWARE\\Microsoft\\Cryptography";
constexpr const wchar_t* kIdentityValue = L"MachineGuid";

} // namespace

PasswordKeyStore PasswordKeyStore::forThisUser()
{
    Places places;
    places.keyDirectory = applicationData() + "\\Quorvane";
    return PasswordKeyStore(std::move(places));
}

std::optional<PasswordKey::Bytes> PasswordKeyStore::storedUserKey() const
{
    const std::string path = keyFilePath();
    if (auto sealed = readSealed(path))
        return unseal(*sealed, path);
    return std::nullopt;
}

PasswordKey::Bytes PasswordKeyStore::createUserKey() const
{
    const std::string path = keyFilePath();
    createKey(places_.keyDirectory, path);
    if (auto sealed = readSealed(path))
        return unseal(*sealed, path);
    throw DatabaseError({.kind = ErrorKind::UnreadablePassword, .file = path, .problem = Problem::KeyVanished});
}

// The identity Windows gives the installation when it is set up; the 64-bit
// registry view, where it lives, whatever this program's bitness.
std::string PasswordKeyStore::machineIdentity() const
{
    wchar_t value[128] = {};
    DWORD size = sizeof value - sizeof value[0];
    if (RegGetValueW(HKEY_LOCAL_MACHINE, kIdentityKey, kIdentityValue, RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr,
                     value, &size) != ERROR_SUCCESS ||
        value[0] == L'\0')
        throw DatabaseError({.kind = ErrorKind::UnreadablePassword,
                             .problem = Problem::NoMachineIdentity,
                             .files = {"HKLM\\SOFTWARE\\Microsoft\\Cryptography\\MachineGuid"}});
    return utf8(value);
}

} // namespace quorvane
