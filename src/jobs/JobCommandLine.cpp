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

void readKind(BackupJob& job, const std::string& value)
{
    for (const auto& [kind, word] : kKindWords)
        if (value == word) {
            job.kind = kind;
            return;
        }
    throw DatabaseError(
        Failure{.kind = ErrorKind::InvalidValue, .problem = Problem::BackupTypeUnknown, .value = value});
}

// A full backup, the default, is written as no option at all: the command
// line of a job as it always was.
std::optional<std::string> kindWritten(const BackupJob& job)
{
    for (const auto& [kind, word] : kKindWords)
        if (kind == job.kind && kind != BackupKind::Full)
            return word;
    return std::nullopt;
}

// The width of the column of names in the help; a longer name puts its
// words on the next line.
constexpr std::size_t kNameColumn = 12;

// The flag an option that is a word alone sets: one of the statement's
// options, or one of the job's own.
bool& flagIn(BackupJob& job, bool BackupOptions::*flag) { return job.options.*flag; }
bool& flagIn(BackupJob& job, bool BackupJob::*flag) { return job.*flag; }
bool flagIn(const BackupJob& job, bool BackupOptions::*flag) { return job.options.*flag; }
bool flagIn(const BackupJob& job, bool BackupJob::*flag) { return job.*flag; }

template <auto flag>
void setFlag(BackupJob& job, const std::string&)
{
    flagIn(job, flag) = true;
}

template <auto flag>
std::optional<std::string> flagWritten(const BackupJob& job)
{
    if (flagIn(job, flag))
        return std::string();
    return std::nullopt;
}

// The most days --keep-days takes: a hundred years.
constexpr int kMostDaysKept = 36500;

// Decimal digits only, 1 to kMostDaysKept: a sign, a blank or a unit would
// keep a meaning nobody typed.
void readKeepDays(BackupJob& job, const std::string& value)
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
    job.keepDays = days;
}

std::optional<std::string> keepDaysWritten(const BackupJob& job)
{
    if (!job.keepDays)
        return std::nullopt;
    return std::to_string(*job.keepDays);
}

const JobOption* optionNamed(const JobOptions& options, const std::string& word)
{
    for (const JobOption& option : options)
        if (word == option.name)
            return &option;
    return nullptr;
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
        {"--keep-days", "N", "then delete the database's backups of this kind in that folder older than N days",
         readKeepDays, keepDaysWritten},
    };
    return options;
}

BackupJob backupJobOf(const std::vector<std::string>& words, const JobOptions& options)
{
    BackupJob job;
    job.description = words.at(0);
    if (words.at(1) != kAllDatabases)
        job.database = words[1];
    job.file = words.at(2);
    for (std::size_t at = 3; at < words.size(); ++at) {
        const JobOption* option = optionNamed(options, words[at]);
        if (option == nullptr)
            continue;
        std::string value;
        if (option->value != nullptr && at + 1 < words.size())
            value = words[++at];
        option->read(job, value);
    }
    return job;
}

std::vector<std::string> commandLineOf(const BackupJob& job, const JobOptions& options)
{
    std::vector<std::string> words{job.description, job.database.value_or(kAllDatabases), job.file};
    for (const JobOption& option : options) {
        const std::optional<std::string> value = option.written(job);
        if (!value)
            continue;
        words.emplace_back(option.name);
        if (option.value != nullptr)
            words.push_back(*value);
    }
    return words;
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
