#pragma once

#include "TdsStatementHandler.h"

namespace quorvane::test {

// EXEC[UTE] [master.dbo.]xp_delete_file <type>, N'<path>'[, N'<extension>'[,
// N'<cut-off date>'[, <subfolders>]]], as the server's maintenance-plan
// cleanup calls it: with type 0 (backup files), a file path deletes that
// file, a folder its files of that extension (no dot; "*" any) and, with
// subfolders 1, those of its first-level subfolders, each only when it reads
// as a backup this server wrote and its newest set finished before the
// cut-off date (when one is given). Other files stay. A path that is not
// there: 22049 naming the operating system's error. A login that is not
// sysadmin: 229.
class TdsDeleteFileHandler final : public TdsStatementHandler {
public:
    bool recognises(const TsqlTokenCursor& cursor, bool first) const override;
    std::unique_ptr<TdsStatement> read(TsqlTokenCursor& cursor) const override;
};

} // namespace quorvane::test
