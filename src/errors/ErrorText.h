#pragma once

#include "errors/Failure.h"

#include <string>

namespace quorvane {

// The text the user reads for `failure`: the one place where failures are
// put into words.
std::string errorText(const Failure& failure);

// The same text as a clause that a longer sentence goes on after: without
// its closing full stop.
std::string errorClause(const Failure& failure);

// The reports alone, one line each, joined by CR LF, as the server's own
// clients show them: for a front end that adds words of its own after them.
std::string reportLines(const Failure& failure);

} // namespace quorvane
