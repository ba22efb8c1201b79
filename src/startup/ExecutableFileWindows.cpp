#include "startup/ExecutableFile.h"

#include "text/Utf16.h"

#include <system_error>
#include <windows.h>

namespace quorvane {

namespace {

std::filesystem::path moduleFile()
{
    // The module path has no length limit we could rely on: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            ExecutableFile::cannotTell(std::system_category().message(static_cast<int>(GetLastError())));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

} // namespace

std::filesystem::path ExecutableFile::path()
{
    std::error_code error;
    auto path = std::filesystem::canonical(moduleFile(), error);
    if (error)
        cannotTell(error.message());
    return path;
}

// The path holds UTF-16 on Windows, which a file name may hold unpaired
// surrogates in: the library's own conversion throws on those. Ours keeps
// one as itself, so that the folder's files are still found by the name.
std::string ExecutableFile::utf8(const std::filesystem::path& path)
{
    const std::wstring& wide = path.native();
    return utf8FromUtf16(std::u16string(wide.begin(), wide.end()));
}

} // namespace quorvane
