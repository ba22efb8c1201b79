#include "TdsFileListHandler.h"

#include "SqlServerMessages.h"
#include "TdsBackupFile.h"
#include "TdsMediaCheck.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlRestoreReader.h"
#include "TsqlTokenCursor.h"

namespace quorvane::test {
namespace {

using Type = TdsColumn::Type;
using Value = TdsTokenWriter::Value;

const std::vector<TdsColumn>& columns()
{
    static const std::vector<TdsColumn> kColumns = {
        {"LogicalName", Type::NVarChar, 256, true},
        {"PhysicalName", Type::NVarChar, 520, true},
        {"Type", Type::Char, 1, true},
        {"FileGroupName", Type::NVarChar, 256, true},
        {"Size", Type::NumericN, 13, true, 20},
        {"MaxSize", Type::NumericN, 13, true, 20},
        {"FileID", Type::IntN, 8, true},
        {"CreateLSN", Type::NumericN, 13, true, 25},
        {"DropLSN", Type::NumericN, 13, true, 25},
        {"UniqueID", Type::Guid, 16, true},
        {"ReadOnlyLSN", Type::NumericN, 13, true, 25},
        {"ReadWriteLSN", Type::NumericN, 13, true, 25},
        {"BackupSizeInBytes", Type::IntN, 8, true},
        {"SourceBlockSize", Type::IntN, 4, true},
        {"FileGroupID", Type::IntN, 4, true},
        {"LogGroupGUID", Type::Guid, 16, true},
        {"DifferentialBaseLSN", Type::NumericN, 13, true, 25},
        {"DifferentialBaseGUID", Type::Guid, 16, true},
        {"IsReadOnly", Type::BitN, 1, true},
        {"IsPresent", Type::BitN, 1, true},
        {"TDEThumbprint", Type::VarBinary, 32, true},
        {"SnapshotURL", Type::NVarChar, 720, true},
    };
    return kColumns;
}

std::vector<Value> row(const TdsBackupSet& set, const TdsDatabaseFile& file, std::int64_t id)
{
    const bool data = file.type == 'D';
    const auto bytes = static_cast<std::uint64_t>(file.pages) * 8192;
    std::string unique(16, '\0');
    unique[0] = static_cast<char>(id);
    unique[1] = static_cast<char>(set.databaseId);
    return {file.logicalName,
            file.physicalName,
            std::string(1, file.type),
            data ? Value(std::string("PRIMARY")) : Value(std::monostate{}),
            TdsNumeric{bytes},
            TdsNumeric{35184372080640ull},
            id,
            TdsNumeric{0},
            std::monostate{},
            unique,
            std::monostate{},
            std::monostate{},
            static_cast<std::int64_t>(bytes),
            std::int32_t{512},
            std::int32_t{data ? 1 : 0},
            std::monostate{},
            set.differentialBaseLsn ? Value(TdsNumeric{*set.differentialBaseLsn}) : Value(std::monostate{}),
            std::monostate{},
            false,
            true,
            std::monostate{},
            std::monostate{}};
}

void run(const TsqlRestoreStatement& statement, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    const std::optional<TdsBackupFile::Reading> read =
        TdsMediaCheck::read(context, "RESTORE FILELIST", statement.path, statement.file);
    if (!read)
        return;
    const TdsBackupFile::Reading& file = *read;
    const TdsBackupSet& set = file.sets[static_cast<std::size_t>(statement.file - 1)];
    context.reply.columns(columns());
    for (std::size_t i = 0; i < set.files.size(); ++i)
        context.reply.row(row(set, set.files[i], static_cast<std::int64_t>(i) + 1));
    context.reply.done(TdsTokenWriter::kDoneCount, TdsTokenWriter::kCommandSelect, set.files.size());
    context.session.rowCount = set.files.size();
}

} // namespace

bool TdsFileListHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    return cursor.peek().isWord(u"RESTORE") && cursor.peekAhead(1).isWord(u"FILELISTONLY");
}

std::unique_ptr<TdsStatement> TdsFileListHandler::read(TsqlTokenCursor& cursor) const
{
    return std::make_unique<TdsStatementOf<TsqlRestoreStatement>>("RESTORE FILELISTONLY",
                                                                  TsqlRestoreReader::read(cursor), run);
}

} // namespace quorvane::test
