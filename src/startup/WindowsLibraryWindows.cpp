#include "startup/WindowsLibrary.h"

#include "text/Utf16.h"

#include <system_error>
#include <windows.h>

namespace quorvane {

const char* WindowsLibrary::fileName() { return "libquorvane-gui.dll"; }

// Never freed: its code runs until the program ends. The Qt libraries it
// needs are found beside it, in the program's folder, which Windows searches
// first for a program's libraries.
void* WindowsLibrary::loadFunction(const std::string& path, const char* symbol, std::string& error)
{
    const std::u16string units = utf16FromUtf8(path);
    HMODULE library = LoadLibraryW(std::wstring(units.begin(), units.end()).c_str());
    FARPROC function = library != nullptr ? GetProcAddress(library, symbol) : nullptr;
    if (function == nullptr)
        error = std::system_category().message(static_cast<int>(GetLastError()));
    return reinterpret_cast<void*>(function);
}

} // namespace quorvane
