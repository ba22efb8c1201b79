#pragma once

#include "TdsStatement.h"

#include <memory>

namespace quorvane::test {

class TsqlTokenCursor;

// Knows one kind of statement: tells it from the others by its first tokens,
// reads it, and runs what it read. Every handler is listed once, in
// TdsStatementHandlers; adding a statement to the test server is adding a
// handler there.
class TdsStatementHandler {
public:
    virtual ~TdsStatementHandler() = default;

    // Looks at the tokens at `cursor` without taking any. `first`: the
    // statement would be the first of its batch.
    virtual bool recognises(const TsqlTokenCursor& cursor, bool first) const = 0;
    // Reads the statement, leaving the cursor after it; throws
    // TsqlSyntaxError naming the token SQL Server would name.
    virtual std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const = 0;
    // The statement must be the only one of its batch.
    virtual bool aloneInBatch() const { return false; }
};

} // namespace quorvane::test
