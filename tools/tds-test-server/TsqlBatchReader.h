#pragma once

#include "TdsStatement.h"

#include <memory>
#include <string_view>
#include <vector>

namespace quorvane::test {

// Reads a whole batch into the statements the test server answers, each by
// the handler (TdsStatementHandlers) that recognises it. SQL Server parses a
// batch completely before running any of it, so a syntax error anywhere
// (TsqlSyntaxError) means nothing runs. A statement whose handler wants to be
// alone (BACKUP, RESTORE) must be the batch's only one. An empty batch gives
// no statements.
class TsqlBatchReader {
public:
    static std::vector<std::unique_ptr<TdsStatement>> read(std::u16string_view batch, bool quotedIdentifier);
};

} // namespace quorvane::test
