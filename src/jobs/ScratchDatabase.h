#pragma once

#include <string>

namespace quorvane {

// The database a test restore restores a backup into, checks and drops:
//   quorvane_test_restore_<16 hex digits>_<12 hex digits>
// the first digits a hash of the name of the database backed up (the same
// for every run, so that one left by a killed run is found by the next test
// restore of that database, and by nothing else), the last random, so that
// two runs at once never meet. No user's database is so named.

// A new scratch name for a test restore of `database`.
std::string scratchNameFor(const std::string& database);

// Whether `name` is, exactly, a scratch name made for `database`.
bool isScratchNameOf(const std::string& name, const std::string& database);

} // namespace quorvane
