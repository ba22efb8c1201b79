#pragma once

#include "TsqlStatement.h"

#include <string_view>
#include <vector>

namespace quorvane::test {

// Reads a whole batch into the statements the test server answers. SQL
// Server parses a batch completely before running any of it, so a syntax
// error anywhere (TsqlSyntaxError) means nothing runs. A BACKUP DATABASE or
// RESTORE VERIFYONLY must be the batch's only statement (see TsqlBackupReader
// and TsqlVerifyReader); the SELECTs are TsqlSelectReader's. An empty batch
// gives no statements.
class TsqlBatchReader {
public:
    static std::vector<TsqlStatement> read(std::u16string_view batch, bool quotedIdentifier);
};

} // namespace quorvane::test
