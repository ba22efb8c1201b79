#pragma once

#include <exception>
#include <string>

namespace quorvane {
struct Failure;
}

namespace quorvane::cli {

// What quorvane-schedule says of a failure: a schedule's own (a name,
// time, days or interval refused, a word the platform's form cannot carry,
// a schedule missing or taken, the platform's tool refusing) in this
// program's words, any other as the unattended run words it
// (commandLineText).
std::string scheduleText(const Failure& failure);

// The same for whatever a command threw.
std::string scheduleText(const std::exception& thrown);

} // namespace quorvane::cli
