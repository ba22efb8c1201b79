#pragma once

namespace quorvane {

// Whether the process's standard error is a terminal someone watches (not a
// file, a pipe, or nothing, as under a scheduler).
bool standardErrorIsTerminal();

} // namespace quorvane
