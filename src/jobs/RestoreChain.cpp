#include "jobs/RestoreChain.h"

#include "errors/DatabaseError.h"

#include <algorithm>
#include <cstdio>

namespace quorvane {
namespace {

bool finishedBy(const BackupSetRecord& set, const std::optional<std::string>& moment)
{
    return !moment || set.finished <= *moment;
}

void requireOneFile(const std::string& database, const BackupSetRecord& set)
{
    if (set.files.size() == 1)
        return;
    throw DatabaseError({.kind = ErrorKind::NotAllowed,
                         .name = database,
                         .problem = Problem::BackupStriped,
                         .value = set.finished,
                         .number = static_cast<std::int64_t>(set.files.size())});
}

// The latest differential taken on `base` that finished by the moment.
const BackupSetRecord* differentialOn(const BackupSetRecord& base, const std::vector<BackupSetRecord>& history,
                                      const std::optional<std::string>& stopAt)
{
    const BackupSetRecord* latest = nullptr;
    for (const BackupSetRecord& set : history)
        if (set.kind == BackupKind::Differential && set.databaseBackupLsn == base.checkpointLsn &&
            set.lastLsn > base.lastLsn && finishedBy(set, stopAt))
            latest = &set;
    return latest;
}

std::vector<const BackupSetRecord*> logsInOrder(const std::vector<BackupSetRecord>& history)
{
    std::vector<const BackupSetRecord*> logs;
    for (const BackupSetRecord& set : history)
        if (set.kind == BackupKind::Log)
            logs.push_back(&set);
    std::stable_sort(logs.begin(), logs.end(),
                     [](const BackupSetRecord* a, const BackupSetRecord* b) { return a->lastLsn < b->lastLsn; });
    return logs;
}

// Each log backup that holds the LSN reached so far, until the moment.
void addLogs(const std::string& database, const std::vector<BackupSetRecord>& history,
             const std::optional<std::string>& stopAt, RestorePlan& plan)
{
    if (stopAt && *stopAt <= plan.sets.back().finished)
        return;
    for (const BackupSetRecord* log : logsInOrder(history)) {
        const Lsn reached = plan.sets.back().lastLsn;
        if (log->lastLsn <= reached)
            continue;
        if (log->firstLsn > reached)
            throw DatabaseError({.kind = ErrorKind::NotFound,
                                 .file = log->files.empty() ? std::string() : log->files.front(),
                                 .detail = log->firstLsn.digits(),
                                 .name = database,
                                 .problem = Problem::LogChainBroken,
                                 .value = reached.digits()});
        requireOneFile(database, *log);
        plan.sets.push_back(*log);
        if (stopAt && log->finished >= *stopAt) {
            plan.stopAt = stopAt;
            return;
        }
    }
    if (stopAt)
        throw DatabaseError({.kind = ErrorKind::NotFound,
                             .detail = plan.sets.back().finished,
                             .name = database,
                             .problem = Problem::PointNotReached,
                             .value = *stopAt});
}

RestorePlan chainFrom(const std::string& database, const BackupSetRecord& base,
                      const std::vector<BackupSetRecord>& history, const std::optional<std::string>& stopAt)
{
    requireOneFile(database, base);
    RestorePlan plan{{base}, std::nullopt};
    if (const BackupSetRecord* differential = differentialOn(base, history, stopAt)) {
        requireOneFile(database, *differential);
        plan.sets.push_back(*differential);
    }
    addLogs(database, history, stopAt, plan);
    return plan;
}

bool inRange(int value, int least, int most) { return value >= least && value <= most; }

} // namespace

RestorePlan planRestore(const std::string& database, const std::vector<BackupSetRecord>& history,
                        const std::optional<std::string>& stopAt)
{
    std::optional<DatabaseError> newestReason;
    for (auto set = history.rbegin(); set != history.rend(); ++set) {
        if (set->kind != BackupKind::Full || !finishedBy(*set, stopAt))
            continue;
        try {
            return chainFrom(database, *set, history, stopAt);
        } catch (const DatabaseError& e) {
            if (!newestReason)
                newestReason = e;
        }
    }
    if (newestReason)
        throw *newestReason;
    throw DatabaseError({.kind = ErrorKind::NotFound,
                         .name = database,
                         .problem = Problem::NoFullBackupInHistory,
                         .value = stopAt.value_or("")});
}

std::string normalizedMoment(const std::string& moment)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char separator = 0;
    int length = 0;
    const int read = std::sscanf(moment.c_str(), "%4d-%2d-%2d%c%2d:%2d%n:%2d%n", &year, &month, &day, &separator, &hour,
                                 &minute, &length, &second, &length);
    const bool whole = read >= 6 && static_cast<std::size_t>(length) == moment.size();
    if (!whole || (separator != ' ' && separator != 'T') || !inRange(month, 1, 12) || !inRange(day, 1, 31) ||
        !inRange(hour, 0, 23) || !inRange(minute, 0, 59) || !inRange(second, 0, 59) || moment.size() < 16)
        throw DatabaseError({.kind = ErrorKind::InvalidValue, .problem = Problem::StopAtInvalid, .value = moment});
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    return text;
}

} // namespace quorvane
