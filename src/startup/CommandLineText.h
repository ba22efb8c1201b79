#pragma once

#include "errors/Failure.h"

#include <exception>
#include <string>

namespace quorvane {

// The text the unattended run shows for `failure`: the core's (errorText),
// in this front end's own words where it has them: the option that asks
// for every database, a database a run over every one leaves out, and where
// to look when a login got no answer at all.
std::string commandLineText(const Failure& failure);

// The same for whatever a step threw: a failure's text as above, anything
// else in its own words.
std::string commandLineText(const std::exception& thrown);

// What a restore that stopped half-way left: `database` restoring, and the
// way to bring it back.
std::string leftRestoringText(const std::string& database);

} // namespace quorvane
