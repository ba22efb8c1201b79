#pragma once

#include "TdsStatementHandler.h"

#include <vector>

namespace quorvane::test {

// Every statement the test server understands, one handler each, in the
// order they are asked to recognise a statement (the more particular first).
class TdsStatementHandlers {
public:
    static const std::vector<const TdsStatementHandler*>& all();
};

} // namespace quorvane::test
