#include "startup/WindowsLibrary.h"

#include <dlfcn.h>

namespace quorvane {

const char* WindowsLibrary::fileName() { return "libquorvane-gui.so"; }

// Never closed: its code runs until the program ends.
//
// Lazily: the libraries it brings (Qt's own dependencies, most not bound
// when loaded) then have their functions looked up when first called, as in
// any program linked to Qt, not every one of them before the window can
// start. The windows' library itself is bound when loaded (it is linked so),
// so that a function it misses still fails here, with the reason.
void* WindowsLibrary::loadFunction(const std::string& path, const char* symbol, std::string& error)
{
    void* library = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    void* function = library != nullptr ? dlsym(library, symbol) : nullptr;
    if (function == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : symbol;
    }
    return function;
}

} // namespace quorvane
