#include "dbase/SecureWipe.h"

#include <string.h>

namespace quorvane {

void secureWipe(void* data, std::size_t size) noexcept { explicit_bzero(data, size); }

} // namespace quorvane
