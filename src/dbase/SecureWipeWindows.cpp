#include "dbase/SecureWipe.h"

#include <windows.h>

namespace quorvane {

void secureWipe(void* data, std::size_t size) noexcept { SecureZeroMemory(data, size); }

} // namespace quorvane
