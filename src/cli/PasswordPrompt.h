#pragma once

#include <iosfwd>
#include <string>

namespace quorvane::cli {

// Reads one password line from `input` into `password`, without its line
// break: as it is with `fromInput` (--password-stdin), otherwise at a prompt
// written to `prompt`, with the terminal's echo off while it is typed. No
// buffer but `password` keeps what was read. Throws when there is nothing to
// read, when a prompt is needed but `input` is no terminal, and when the
// password is not UTF-8.
void readPassword(int input, bool fromInput, std::ostream& prompt, std::string& password);

} // namespace quorvane::cli
