#include "server/RestoreStatement.h"

#include "server/TsqlText.h"

namespace quorvane {
namespace {

// The server reads "YYYY-MM-DDTHH:MM:SS" alike under every language and
// DATEFORMAT; with a blank in the T's place it would not.
std::string isoMoment(std::string moment)
{
    if (moment.size() > 10 && moment[10] == ' ')
        moment[10] = 'T';
    return moment;
}

std::vector<std::string> restoreClauses(const RestoreOptions& options, int statsPercent)
{
    std::vector<std::string> clauses{"FILE = " + std::to_string(options.position)};
    for (const FileMove& move : options.moves)
        clauses.push_back("MOVE " + unicodeLiteral(move.logicalName) + " TO " + unicodeLiteral(move.physicalName));
    if (options.replace)
        clauses.emplace_back("REPLACE");
    if (!options.recovery)
        clauses.emplace_back("NORECOVERY");
    if (options.stopAt)
        clauses.push_back("STOPAT = " + unicodeLiteral(isoMoment(*options.stopAt)));
    if (options.checksum)
        clauses.emplace_back("CHECKSUM");
    if (statsPercent > 0)
        clauses.push_back("STATS = " + std::to_string(statsPercent));
    return clauses;
}

} // namespace

std::vector<std::string> restoreStatementLines(const std::string& database, const std::string& path, BackupKind kind,
                                               const RestoreOptions& options, int statsPercent)
{
    return {
        std::string("RESTORE ") + backedUpPart(kind) + " " + bracketedName(database),
        "FROM DISK = " + unicodeLiteral(path),
        withClause(restoreClauses(options, statsPercent)) + ";",
    };
}

std::vector<std::string> recoveryStatementLines(const std::string& database)
{
    return {"RESTORE DATABASE " + bracketedName(database), "WITH RECOVERY;"};
}

std::vector<std::string> checkStatementLines(const std::string& database)
{
    return {"DBCC CHECKDB (" + bracketedName(database) + ")", "WITH NO_INFOMSGS;"};
}

std::string dropStatement(const std::string& database) { return "DROP DATABASE " + bracketedName(database); }

std::string fileListQuery(const std::string& path, int position)
{
    return "RESTORE FILELISTONLY FROM DISK = " + unicodeLiteral(path) + " WITH FILE = " + std::to_string(position);
}

std::string headerQuery(const std::string& path) { return "RESTORE HEADERONLY FROM DISK = " + unicodeLiteral(path); }

} // namespace quorvane
