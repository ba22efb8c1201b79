#pragma once

namespace quorvane {

// Keeps this process's memory, which holds passwords in clear while it
// works, out of the core files the system would write if it crashed.
void keepOutOfCoreFiles();

} // namespace quorvane
