#include "jobs/JobCommandLine.h"

#include "errors/DatabaseError.h"

#include <array>
#include <utility>

namespace quorvane {
namespace {

// The words of --type, by kind.
constexpr std::array<std::pair<BackupKind, const char*>, 3> kKindWords{{
    {BackupKind::Full, "full"},
    {BackupKind::Differential, "differential"},
    {BackupKind::Log, "log"},
}};

void readKind(JobWords& words, const std::string& value)
{
    for (const auto& [kind, word] : kKindWords)
        if (value == word) {
            words.backup.kind = kind;
            return;
        }
    throw DatabaseError(
        Failure{.kind = ErrorKind::InvalidValue, .problem = Problem::BackupTypeUnknown, .value = value});
}

// A full backup, the default, is written as no option at all: the command
// line of a job as it always was.
std::optional<std::string> kindWritten(const JobWords& words)
{
    for (const auto& [kind, word] : kKindWords)
        if (kind == words.backup.kind && kind != BackupKind::Full)
            return word;
    return std::nullopt;
}

// The width of the column of names in the help; a longer name puts its
// words on the next line.
constexpr std::size_t kNameColumn = 12;

constexpr const char* kRestore = "--restore";

// The flag an option that is a word alone sets: one of the statement's
// options, one of the backup job's own, or one of the restore's.
bool& flagIn(JobWords& words, bool BackupOptions::*flag) { return words.backup.options.*flag; }
bool& flagIn(JobWords& words, bool BackupJob::*flag) { return words.backup.*flag; }
bool& flagIn(JobWords& words, bool RestoreJob::*flag) { return words.restore.*flag; }
bool flagIn(const JobWords& words, bool BackupOptions::*flag) { return words.backup.options.*flag; }
bool flagIn(const JobWords& words, bool BackupJob::*flag) { return words.backup.*flag; }
bool flagIn(const JobWords& words, bool RestoreJob::*flag) { return words.restore.*flag; }

template <auto flag>
void setFlag(JobWords& words, const std::string&)
{
    flagIn(words, flag) = true;
}

template <auto flag>
std::optional<std::string> flagWritten(const JobWords& words)
{
    if (flagIn(words, flag))
        return std::string();
    return std::nullopt;
}

std::optional<std::string> written(bool given)
{
    if (given)
        return std::string();
    return std::nullopt;
}

// The most days --keep-days takes: a hundred years.
constexpr int kMostDaysKept = 36500;

// Decimal digits only, 1 to kMostDaysKept: a sign, a blank or a unit would
// keep a meaning nobody typed.
void readKeepDays(JobWords& words, const std::string& value)
{
    int days = 0;
    const bool digits =
        !value.empty() && value.size() <= 5 && value.find_first_not_of("0123456789") == std::string::npos;
    if (digits)
        days = std::stoi(value);
    if (!digits || days < 1 || days > kMostDaysKept)
        throw DatabaseError({.kind = ErrorKind::InvalidValue,
                             .problem = Problem::KeepDaysInvalid,
                             .value = value,
                             .limit = kMostDaysKept});
    words.backup.keepDays = days;
}

std::optional<std::string> keepDaysWritten(const JobWords& words)
{
    if (!words.backup.keepDays)
        return std::nullopt;
    return std::to_string(*words.backup.keepDays);
}

const JobOption* optionNamed(const JobOptions& options, const std::string& word)
{
    for (const JobOption& option : options)
        if (word == option.name)
            return &option;
    return nullptr;
}

[[noreturn]] void refuse(const char* option, const char* with)
{
    throw DatabaseError(
        {.kind = ErrorKind::InvalidValue, .name = option, .problem = Problem::OptionNotForJob, .value = with});
}

// An option of the other kind of job: the first one given.
void requireOptionsOf(const std::vector<const JobOption*>& given, bool restoring)
{
    for (const JobOption* option : given) {
        if (restoring && option->of == OptionOf::Backup)
            refuse(option->name, kRestore);
        if (!restoring && option->of == OptionOf::Restore)
            refuse(option->name, "a backup");
    }
}

Job madeOf(JobWords words)
{
    if (!words.restoring)
        return words.backup;
    if (!words.backup.database)
        refuse(kAllDatabases, kRestore);
    words.restore.description = words.backup.description;
    words.restore.database = *words.backup.database;
    words.restore.source = words.backup.file;
    return words.restore;
}

JobWords wordsOf(const Job& job)
{
    JobWords words;
    if (const auto* restore = std::get_if<RestoreJob>(&job)) {
        words.restore = *restore;
        words.restoring = true;
    } else if (const auto* backup = std::get_if<BackupJob>(&job)) {
        words.backup = *backup;
    }
    return words;
}

std::vector<std::string> argumentsOf(const JobWords& words)
{
    if (words.restoring)
        return {words.restore.description, words.restore.database, words.restore.source};
    return {words.backup.description, words.backup.database.value_or(kAllDatabases), words.backup.file};
}

} // namespace

const JobOptions& jobOptions()
{
    static const JobOptions options{
        {"--type", "full|differential|log", "the kind of backup: full (the default), differential or log", readKind,
         kindWritten},
        {"--full-if-needed", nullptr, "where a differential or log backup has no base, take a full one",
         setFlag<&BackupJob::fullIfNeeded>, flagWritten<&BackupJob::fullIfNeeded>},
        {"--verify", nullptr, "take the backup WITH CHECKSUM, then have the server read it back",
         setFlag<&BackupOptions::verify>, flagWritten<&BackupOptions::verify>},
        {"--copy-only", nullptr, "COPY_ONLY (full or log): leave the base and the log chain as they are",
         setFlag<&BackupOptions::copyOnly>, flagWritten<&BackupOptions::copyOnly>},
        {"--compress", nullptr, "COMPRESSION, where the server's edition has it", setFlag<&BackupOptions::compress>,
         flagWritten<&BackupOptions::compress>},
        {"--test-restore", nullptr, "then restore it as a scratch copy, DBCC CHECKDB it, drop it",
         setFlag<&BackupOptions::testRestore>, flagWritten<&BackupOptions::testRestore>},
        {"--keep-days", "N", "then delete the database's backups of this kind in that folder older than N days",
         readKeepDays, keepDaysWritten},
        {kRestore, nullptr, "restore DATABASE from FILE's backup instead of backing it up",
         [](JobWords& words, const std::string&) { words.restoring = true; },
         [](const JobWords& words) { return written(words.restoring); }, OptionOf::Restore},
        {"--replace", nullptr, "let the restore replace a database of that name, its data lost",
         setFlag<&RestoreJob::replace>, flagWritten<&RestoreJob::replace>, OptionOf::Restore},
        {"--from-history", nullptr, "restore the chain of backups of the database FILE names",
         [](JobWords& words, const std::string&) { words.restore.from = RestoreSource::History; },
         [](const JobWords& words) { return written(words.restore.from == RestoreSource::History); },
         OptionOf::Restore},
        {"--stop-at", "TIME", "stop that chain at TIME, YYYY-MM-DD HH:MM[:SS] (server's clock)",
         [](JobWords& words, const std::string& value) { words.restore.stopAt = value; },
         [](const JobWords& words) { return words.restore.stopAt; }, OptionOf::Restore},
    };
    return options;
}

Job jobOf(const std::vector<std::string>& words, const JobOptions& options)
{
    JobWords read;
    read.backup.description = words.at(0);
    if (words.at(1) != kAllDatabases)
        read.backup.database = words[1];
    read.backup.file = words.at(2);
    std::vector<const JobOption*> given;
    for (std::size_t at = 3; at < words.size(); ++at) {
        const JobOption* option = optionNamed(options, words[at]);
        if (option == nullptr)
            continue;
        std::string value;
        if (option->value != nullptr && at + 1 < words.size())
            value = words[++at];
        option->read(read, value);
        given.push_back(option);
    }
    requireOptionsOf(given, read.restoring);
    return madeOf(std::move(read));
}

BackupJob backupJobOf(const std::vector<std::string>& words, const JobOptions& options)
{
    const Job job = jobOf(words, options);
    if (const auto* backup = std::get_if<BackupJob>(&job))
        return *backup;
    refuse(kRestore, "a backup");
}

std::vector<std::string> commandLineOf(const Job& job, const JobOptions& options)
{
    const JobWords words = wordsOf(job);
    std::vector<std::string> line = argumentsOf(words);
    const OptionOf kind = words.restoring ? OptionOf::Restore : OptionOf::Backup;
    for (const JobOption& option : options) {
        if (option.of != kind)
            continue;
        const std::optional<std::string> value = option.written(words);
        if (!value)
            continue;
        line.emplace_back(option.name);
        if (option.value != nullptr)
            line.push_back(*value);
    }
    return line;
}

std::string optionsHelp(const JobOptions& options)
{
    std::string help;
    for (const JobOption& option : options) {
        std::string name = option.name;
        if (option.value != nullptr)
            name += std::string(" ") + option.value;
        help += "  " + name;
        if (name.size() > kNameColumn)
            help += "\n  " + std::string(kNameColumn, ' ');
        else
            help += std::string(kNameColumn - name.size(), ' ');
        help += std::string("  ") + option.help + "\n";
    }
    return help;
}

} // namespace quorvane
