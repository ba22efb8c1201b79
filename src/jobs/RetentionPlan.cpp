#include "jobs/RetentionPlan.h"

#include "text/AsciiCase.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

namespace quorvane {
namespace {

using Sets = std::vector<RecordedBackup>;

// Log sequence numbers as decimal text, compared as the numbers they are.
std::string_view digitsOf(std::string_view lsn)
{
    const std::size_t first = lsn.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : lsn.substr(first);
}

bool lsnAfter(std::string_view a, std::string_view b)
{
    a = digitsOf(a);
    b = digitsOf(b);
    return a.size() != b.size() ? a.size() > b.size() : a > b;
}

bool sameLsn(std::string_view a, std::string_view b) { return digitsOf(a) == digitsOf(b); }

// Within one second, the set recorded later is the later one.
bool finishedBefore(const RecordedBackup& a, const RecordedBackup& b)
{
    if (a.finished != b.finished)
        return a.finished < b.finished;
    return lsnAfter(b.setId, a.setId);
}

const RecordedBackup* newest(const Sets& sets, const std::function<bool(const RecordedBackup&)>& wanted)
{
    const RecordedBackup* found = nullptr;
    for (const RecordedBackup& set : sets)
        if (wanted(set) && (found == nullptr || finishedBefore(*found, set)))
            found = &set;
    return found;
}

std::string folderOf(const std::string& path) { return path.substr(0, path.find_last_of("\\/") + 1); }

// As a server on either system might name one file: capitals and the two
// separators aside. Only ever used to keep a file.
bool mayBeSameFile(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t at = 0; at < a.size(); ++at) {
        const bool separators = (a[at] == '\\' || a[at] == '/') && (b[at] == '\\' || b[at] == '/');
        if (!separators && !sameIgnoringAsciiCase(a.substr(at, 1), b.substr(at, 1)))
            return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM:SS" `days` days earlier, the time of day kept.
std::string daysBefore(const std::string& when, int days)
{
    int y = 0;
    unsigned m = 0, d = 0;
    if (std::sscanf(when.c_str(), "%d-%u-%u", &y, &m, &d) != 3)
        return {};
    using namespace std::chrono;
    const year_month_day earlier{sys_days{year{y} / month{m} / day{d}} - std::chrono::days{days}};
    char date[16];
    std::snprintf(date, sizeof date, "%04d-%02u-%02u", static_cast<int>(earlier.year()),
                  static_cast<unsigned>(earlier.month()), static_cast<unsigned>(earlier.day()));
    return date + when.substr(10);
}

// The sets the newest restorable chain needs, of the kind asked.
Sets protectedSets(const Sets& history, char type, const std::string& cutoff)
{
    auto full = [](const RecordedBackup& s) { return s.type == 'D'; };
    const RecordedBackup* newestFull = newest(history, full);
    const RecordedBackup* base = newest(history, [](const RecordedBackup& s) { return s.type == 'D' && !s.copyOnly; });
    const RecordedBackup* newestDifferential = newest(history, [](const RecordedBackup& s) { return s.type == 'I'; });
    auto builtOn = [](const RecordedBackup* on) {
        return
            [on](const RecordedBackup& s) { return on != nullptr && sameLsn(s.databaseBackupLsn, on->checkpointLsn); };
    };
    Sets kept;
    auto keep = [&](const RecordedBackup* set) {
        if (set != nullptr)
            kept.push_back(*set);
    };
    if (type == 'D') {
        keep(newestFull);
        keep(base);
        if (newestDifferential != nullptr)
            keep(newest(history, [&](const RecordedBackup& s) {
                return full(s) && sameLsn(s.checkpointLsn, newestDifferential->databaseBackupLsn);
            }));
    } else if (type == 'I') {
        keep(newestDifferential);
        keep(newest(history, [&](const RecordedBackup& s) { return s.type == 'I' && builtOn(base)(s); }));
    } else {
        const RecordedBackup* oldestKept = nullptr;
        for (const RecordedBackup& set : history)
            if (full(set) && (set.finished >= cutoff || &set == newestFull || &set == base) &&
                (oldestKept == nullptr || finishedBefore(set, *oldestKept)))
                oldestKept = &set;
        for (const RecordedBackup& set : history)
            if (set.type == 'L' && (oldestKept == nullptr || lsnAfter(set.lastLsn, oldestKept->lastLsn)))
                kept.push_back(set);
    }
    return kept;
}

bool namedBy(const Sets& sets, const std::string& file)
{
    return std::any_of(sets.begin(), sets.end(), [&](const RecordedBackup& s) { return mayBeSameFile(s.file, file); });
}

} // namespace

std::optional<RetentionPlan> RetentionPlan::of(const Sets& history, BackupKind kind, const std::string& written,
                                               int keepDays)
{
    const char type = historyType(kind);
    const RecordedBackup* just =
        newest(history, [&](const RecordedBackup& s) { return s.type == type && s.file == written; });
    if (just == nullptr)
        return std::nullopt;
    RetentionPlan plan{.cutoff = daysBefore(just->finished, keepDays)};
    const std::string folder = folderOf(written);
    Sets old;
    Sets others;
    for (const RecordedBackup& set : history) {
        const bool isOld =
            set.type == type && folderOf(set.file) == folder && set.file != written && set.finished < plan.cutoff;
        (isOld ? old : others).push_back(set);
    }
    const Sets kept = protectedSets(history, type, plan.cutoff);
    for (const RecordedBackup& set : old) {
        if (namedBy(kept, set.file) || namedBy(others, set.file))
            continue;
        auto file = std::find_if(plan.files.begin(), plan.files.end(),
                                 [&](const OldBackupFile& f) { return f.file == set.file; });
        if (file == plan.files.end())
            plan.files.push_back({set.file, {set}});
        else
            file->sets.push_back(set);
    }
    return plan;
}

bool RetentionPlan::headerAgrees(const std::vector<BackupSetHeader>& header, const OldBackupFile& old, BackupKind kind,
                                 const std::string& database) const
{
    auto recorded = [&](const BackupSetHeader& set) {
        return std::any_of(old.sets.begin(), old.sets.end(), [&](const RecordedBackup& r) {
            return sameLsn(r.firstLsn, set.firstLsn) && sameLsn(r.lastLsn, set.lastLsn);
        });
    };
    return !header.empty() && std::all_of(header.begin(), header.end(), [&](const BackupSetHeader& set) {
        return set.type == headerType(kind) && sameIgnoringAsciiCase(set.database, database) && set.finished < cutoff &&
               recorded(set);
    });
}

} // namespace quorvane
