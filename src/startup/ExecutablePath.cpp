#include "startup/ExecutablePath.h"

#include "connections/SavedConnectionsSchema.h"
#include "errors/GeneralError.h"

#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

namespace quorvane {

namespace {

[[noreturn]] void cannotTell(const std::string& reason)
{
    throw GeneralError({.kind = ErrorKind::Io, .step = FileStep::FindProgram, .detail = reason});
}

#ifdef _WIN32
std::filesystem::path moduleFile()
{
    // The module path has no length limit we could rely on: grow until it fits.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            cannotTell(std::system_category().message(static_cast<int>(GetLastError())));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::filesystem::path executableFile()
{
    std::error_code error;
    auto path = std::filesystem::canonical(moduleFile(), error);
    if (error)
        cannotTell(error.message());
    return path;
}

std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}
#else
std::filesystem::path executableFile()
{
    // The kernel's link names the file it started, with every symbolic link
    // already resolved.
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        cannotTell(error.message());
    return path;
}

std::string utf8(const std::filesystem::path& path) { return path.string(); }
#endif

std::filesystem::path directoryPath()
{
    const auto file = executableFile();
    if (!file.has_parent_path())
        cannotTell("the path " + utf8(file) + " names no folder");
    return file.parent_path();
}

} // namespace

std::string executableDirectory() { return utf8(directoryPath()); }

std::string tablePathBesideExecutable()
{
    // Joined as a path, not as UTF-8 text, so that Windows keeps every character.
    return utf8(directoryPath() / SavedConnectionsSchema::kFileName);
}

} // namespace quorvane
