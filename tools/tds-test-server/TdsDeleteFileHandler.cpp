#include "TdsDeleteFileHandler.h"

#include "SqlServerMessages.h"
#include "TdsBackupFile.h"
#include "TdsDateTime.h"
#include "TdsNames.h"
#include "TdsServerState.h"
#include "TdsSessionSettings.h"
#include "TdsTokenWriter.h"
#include "TsqlStringLiteral.h"
#include "TsqlTokenCursor.h"
#include "Ucs2Text.h"

#include <cerrno>
#include <filesystem>

namespace quorvane::test {
namespace {

namespace fs = std::filesystem;

struct DeleteFiles {
    std::string type; // 0 backup files, 1 maintenance reports
    std::string path;
    std::string extension;
    std::string cutOff; // empty: none
    bool subfolders = false;
};

bool isProcedure(const TsqlTokenCursor& cursor, std::size_t at)
{
    if (cursor.peekAhead(at).isWord(u"XP_DELETE_FILE"))
        return true;
    return cursor.peekAhead(at).isWord(u"MASTER") && cursor.peekAhead(at + 1).isSymbol(u".") &&
           cursor.peekAhead(at + 2).isWord(u"DBO") && cursor.peekAhead(at + 3).isSymbol(u".") &&
           cursor.peekAhead(at + 4).isWord(u"XP_DELETE_FILE");
}

// A backup of this server's, whose every set finished before the cut-off.
bool deletable(const fs::path& file, const DeleteFiles& call)
{
    const TdsBackupFile::Reading reading = TdsBackupFile::read(file.string());
    if (reading.condition == TdsBackupFile::Condition::NotABackup || reading.sets.empty())
        return false;
    if (call.cutOff.empty())
        return true;
    const auto cutOff = TdsDateTime::parseLocal(call.cutOff);
    if (!cutOff)
        return false;
    for (const TdsBackupSet& set : reading.sets)
        if (set.finished >= *cutOff)
            return false;
    return true;
}

bool extensionMatches(const fs::path& file, const std::string& extension)
{
    if (extension.empty() || extension == "*")
        return true;
    const std::string own = file.extension().string();
    return own.size() > 1 && TdsNames::same(own.substr(1), extension.front() == '.' ? extension.substr(1) : extension);
}

void sweep(const fs::path& folder, const DeleteFiles& call, bool descend)
{
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) {
        if (entry.is_directory(ignored)) {
            if (descend)
                sweep(entry.path(), call, false);
        } else if (entry.is_regular_file(ignored) && extensionMatches(entry.path(), call.extension) &&
                   deletable(entry.path(), call)) {
            fs::remove(entry.path(), ignored);
        }
    }
}

void run(const DeleteFiles& call, TdsStatementContext& context)
{
    context.session.rowCount = 0;
    if (!context.session.sysadmin) {
        context.reply.message(SqlServerMessages::executeDenied("xp_delete_file"));
        context.reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandExecute, 0);
        return;
    }
    std::error_code error;
    const fs::file_status status = fs::status(call.path, error);
    if (!fs::exists(status)) {
        // A path without an extension names a folder: one not there is a
        // path not found.
        const bool folder = !fs::path(call.path).has_extension();
        const int windowsError = folder ? 3 : TdsBackupFile::windowsErrorFor(ENOENT, call.path);
        context.reply.message(SqlServerMessages::of(
            22049, {std::to_string(windowsError), SqlServerMessages::windowsErrorText(windowsError)}));
        context.reply.done(TdsTokenWriter::kDoneError, TdsTokenWriter::kCommandExecute, 0);
        return;
    }
    if (call.type == "0" && fs::is_directory(status))
        sweep(call.path, call, call.subfolders);
    else if (call.type == "0" && deletable(call.path, call))
        fs::remove(call.path, error);
    context.reply.returnStatus(0);
    context.reply.doneProc(0, TdsTokenWriter::kCommandExecute, 0);
}

std::string argument(TsqlTokenCursor& cursor)
{
    if (cursor.peek().kind == TsqlToken::Kind::Number)
        return ucs2ToUtf8(cursor.take().text);
    return TsqlStringLiteral::value(cursor.expect(TsqlToken::Kind::String));
}

} // namespace

bool TdsDeleteFileHandler::recognises(const TsqlTokenCursor& cursor, bool) const
{
    const bool exec = cursor.peek().isWord(u"EXEC") || cursor.peek().isWord(u"EXECUTE");
    return exec && isProcedure(cursor, 1);
}

std::unique_ptr<TdsStatement> TdsDeleteFileHandler::read(TsqlTokenCursor& cursor) const
{
    cursor.take();
    if (cursor.takeWord(u"MASTER"))
        cursor.expectSequence({u".", u"DBO", u"."});
    cursor.expectWord(u"XP_DELETE_FILE");
    DeleteFiles call;
    call.type = argument(cursor);
    cursor.expectSymbol(u",");
    call.path = argument(cursor);
    if (cursor.takeSymbol(u","))
        call.extension = argument(cursor);
    if (cursor.takeSymbol(u","))
        call.cutOff = argument(cursor);
    if (cursor.takeSymbol(u","))
        call.subfolders = argument(cursor) == "1";
    return std::make_unique<TdsStatementOf<DeleteFiles>>("EXEC xp_delete_file", call, run);
}

} // namespace quorvane::test
