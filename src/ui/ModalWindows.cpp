#include "ui/ModalWindows.h"

ModalWindows::~ModalWindows() = default;
