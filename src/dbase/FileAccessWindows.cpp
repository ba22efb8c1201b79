#include "dbase/FileAccess.h"

#include "text/Utf16.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace quorvane {
namespace {

std::wstring widePath(const std::string& path)
{
    const std::u16string wide = utf16FromUtf8(path);
    return std::wstring(wide.begin(), wide.end());
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

// Windows' reasons in errno's terms, which the error texts are worded from.
int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_WRITE_PROTECT:
        return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
        return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_LOCK_VIOLATION:
        return EAGAIN;
    default:
        return EIO;
    }
}

// Every opening shares reading, writing and deleting with the others, as
// descriptors on Linux do: other copies of the program hold the table open
// while the index is replaced by a rename.
int openHandle(const std::string& path, DWORD access, DWORD disposition, int& error)
{
    HANDLE handle = CreateFileW(widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = errnoOf(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        error = EMFILE;
    }
    return fd;
}

} // namespace

FileAccess::Opened FileAccess::openRegular(const std::string& path, bool writable)
{
    const DWORD attributes = GetFileAttributesW(widePath(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
        return {.notAFile = true};
    int error = 0;
    const int fd = openHandle(path, GENERIC_READ | (writable ? GENERIC_WRITE : 0), OPEN_EXISTING, error);
    if (fd < 0)
        return {.error = error};
    if (GetFileType(handleOf(fd)) != FILE_TYPE_DISK) {
        _close(fd);
        return {.notAFile = true};
    }
    return {.fd = fd};
}

// With the right to rename the file through its handle: a rebuilt index is
// put in the old one's place so.
int FileAccess::createExclusive(const std::string& path)
{
    int error = 0;
    const int fd = openHandle(path, GENERIC_READ | GENERIC_WRITE | DELETE, CREATE_NEW, error);
    if (fd < 0)
        errno = error;
    return fd;
}

void FileAccess::close(int fd) { _close(fd); }

void FileAccess::remove(const std::string& path) { DeleteFileW(widePath(path).c_str()); }

bool FileAccess::exists(const std::string& path)
{
    return GetFileAttributesW(widePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// With an offset in the OVERLAPPED block, ReadFile and WriteFile on a
// synchronous handle work at that offset, as pread and pwrite do.
long long FileAccess::readAt(int fd, void* data, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (ReadFile(handleOf(fd), data, wanted, &got, &at))
        return got;
    const DWORD error = GetLastError();
    if (error == ERROR_HANDLE_EOF)
        return 0;
    errno = errnoOf(error);
    return -1;
}

long long FileAccess::writeAt(int fd, const void* data, std::size_t size, std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD put = 0;
    const auto wanted = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    if (WriteFile(handleOf(fd), data, wanted, &put, &at))
        return put;
    errno = errnoOf(GetLastError());
    return -1;
}

int FileAccess::syncData(int fd) { return FlushFileBuffers(handleOf(fd)) ? 0 : errnoOf(GetLastError()); }

// NTFS keeps its names in its own journal; Windows offers no flush of a
// folder to an ordinary program.
int FileAccess::syncFolder(const std::string&) { return 0; }

int FileAccess::truncate(int fd, std::uint64_t size)
{
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return SetFileInformationByHandle(handleOf(fd), FileEndOfFileInfo, &end, sizeof end) ? 0 : errnoOf(GetLastError());
}

std::optional<std::uint64_t> FileAccess::size(int fd)
{
    LARGE_INTEGER bytes{};
    if (!GetFileSizeEx(handleOf(fd), &bytes))
        return std::nullopt;
    return static_cast<std::uint64_t>(bytes.QuadPart);
}

std::optional<FileAccess::Identity> FileAccess::identity(const std::string& path)
{
    HANDLE handle = CreateFileW(widePath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(handle, &information);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    return Identity{information.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow};
}

// Access on Windows is a list of rules, not an owner and a mode: the
// system's own reason says enough.
std::string FileAccess::ownership(const std::string&) { return {}; }

} // namespace quorvane
