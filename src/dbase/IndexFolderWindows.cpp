#include "dbase/IndexFolder.h"

#include "dbase/FileAccess.h"
#include "errors/DatabaseError.h"
#include "text/Utf16.h"

#include <cerrno>
#include <cstring>
#include <io.h>
#include <vector>
#include <windows.h>

namespace quorvane {

namespace {

std::wstring widePath(const std::string& path)
{
    const std::u16string wide = utf16FromUtf8(path);
    return std::wstring(wide.begin(), wide.end());
}

HANDLE handleOf(int fd) { return reinterpret_cast<HANDLE>(_get_osfhandle(fd)); }

bool sameFile(int fd, const std::string& path)
{
    BY_HANDLE_FILE_INFORMATION mine{};
    if (!GetFileInformationByHandle(handleOf(fd), &mine))
        return false;
    const std::optional<FileAccess::Identity> named = FileAccess::identity(path);
    return named && named->volume == mine.dwVolumeSerialNumber &&
           named->file == ((static_cast<std::uint64_t>(mine.nFileIndexHigh) << 32) | mine.nFileIndexLow);
}

// The information class of the rename with flags (from Windows 10 1607);
// mingw-w64's headers declare it only for a later _WIN32_WINNT than ours.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// Renames the open file itself over the index with POSIX semantics: the old
// index goes although other copies of the program hold it open (every
// opening shares deletion), and their handles go on reading the old file
// until they follow the new one. False where the system or the volume does
// not take it (older Windows, FAT volumes, some shares, wine).
bool renameWithPosixSemantics(HANDLE fresh, const std::wstring& target)
{
    const auto nameBytes = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    // The structure's own name array holds the terminating NUL.
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = nameBytes;
    std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    return SetFileInformationByHandle(fresh, kFileRenameInfoEx, rename, static_cast<DWORD>(buffer.size())) != 0;
}

// How Windows refuses to replace a file some handle holds: a virus scanner
// or an indexer holds a new file for a moment.
bool isRefusedWhileOpen(DWORD error) { return error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION; }

// Replaces `index` by `fresh`, by name, over an index no handle holds (the
// table has closed its own first); a refusal is tried again over half a
// second. 0, or errno's word for the failure. MOVEFILE_WRITE_THROUGH
// returns once the rename is on the disk.
int renameByName(const std::wstring& fresh, const std::wstring& index)
{
    constexpr int kAttempts = 10;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(fresh.c_str(), index.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return 0;
        if (!isRefusedWhileOpen(GetLastError()))
            return EIO;
        if (attempt == kAttempts)
            return EACCES;
        Sleep(50);
    }
}

} // namespace

// Windows names files by their full paths: nothing is kept open here.
IndexFolder::IndexFolder(const std::string& indexPath) : index_(indexPath), fresh_(indexPath + ".rebuild") {}

IndexFolder::~IndexFolder() = default;

void IndexFolder::cannotRebuild(int error) const
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = index_, .step = FileStep::RebuildIndex, .systemError = error});
}

int IndexFolder::createFresh() const
{
    dropFresh();
    int fd = FileAccess::createExclusive(fresh_);
    if (fd < 0)
        cannotRebuild(errno);
    return fd;
}

void IndexFolder::dropFresh() const noexcept { FileAccess::remove(fresh_); }

// A new file takes the access rules its folder passes on, as the table did
// when it was made there: nothing to copy.
void IndexFolder::protectLikeIndex(int, int) const {}

void IndexFolder::replaceIndexWith(int freshFd) const
{
    if (renameWithPosixSemantics(handleOf(freshFd), widePath(index_))) {
        // The new name is the file's own change: flushing the file puts it
        // on the disk.
        if (!FlushFileBuffers(handleOf(freshFd)))
            cannotRebuild(EIO);
        return;
    }
    // By name, only while the fresh name still stands for our file.
    if (!sameFile(freshFd, fresh_))
        cannotRebuild(EEXIST);
    if (const int error = renameByName(widePath(fresh_), widePath(index_)))
        cannotRebuild(error);
}

} // namespace quorvane
