#include "ui/ModalWindows.h"

namespace quorvane {

ModalWindows::~ModalWindows() = default;

} // namespace quorvane
