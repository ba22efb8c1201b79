#pragma once

#include "errors/Failure.h"

#include <exception>
#include <string>

namespace quorvane {

// The text the unattended run shows for `failure`: the core's (errorText),
// in this front end's own words where it has them: the option that asks
// for every database, a database a run over every one leaves out and why,
// the days of --keep-days, and where to look when a login got no answer at
// all (encryption that freetds.conf requires, or a server that demands TDS
// 8.0 strict encryption).
std::string commandLineText(const Failure& failure);

// The same for whatever a step threw: a failure's text as above, anything
// else in its own words.
std::string commandLineText(const std::exception& thrown);

// Why a run over every database leaves one out ("skipped: ..."), for `why`.
std::string skippedText(const Failure& why);

// What a run says when it takes a full backup in place of a differential or
// log one that had none to build on (`why`, of kind NoFullBackup).
std::string fullInsteadText(const Failure& why);

// What a restore that stopped half-way left: `database` restoring, and the
// way to bring it back.
std::string leftRestoringText(const std::string& database);

} // namespace quorvane
