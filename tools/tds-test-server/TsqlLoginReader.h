#pragma once

#include "TsqlLoginChange.h"

namespace quorvane::test {

class TsqlTokenCursor;

// Reads, after CREATE LOGIN or ALTER LOGIN:
//   <name> WITH <option>[, <option>...]
// the options PASSWORD = <string> [MUST_CHANGE], DEFAULT_DATABASE = <name>,
// DEFAULT_LANGUAGE = <name>, CHECK_EXPIRATION = ON | OFF, CHECK_POLICY = ON
// | OFF.
class TsqlLoginReader {
public:
    static TsqlLoginChange read(TsqlTokenCursor& cursor);
};

} // namespace quorvane::test
