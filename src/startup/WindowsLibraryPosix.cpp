#include "startup/WindowsLibrary.h"

#include <dlfcn.h>

namespace quorvane {

const char* WindowsLibrary::fileName() { return "libquorvane-gui.so"; }

// Never closed: its code runs until the program ends.
void* WindowsLibrary::loadFunction(const std::string& path, const char* symbol, std::string& error)
{
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* function = library != nullptr ? dlsym(library, symbol) : nullptr;
    if (function == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : symbol;
    }
    return function;
}

} // namespace quorvane
