#include "jobs/JobCommandLine.h"

#include "errors/DatabaseError.h"

namespace quorvane {
namespace {

// The width of the column of names in the help; a longer name puts its
// words on the next line.
constexpr std::size_t kNameColumn = 12;

// An option that is a word alone, setting one of the options' flags.
template <bool BackupOptions::*flag>
void setFlag(BackupJob& job, const std::string&)
{
    job.options.*flag = true;
}

template <bool BackupOptions::*flag>
std::optional<std::string> flagWritten(const BackupJob& job)
{
    if (job.options.*flag)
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
        {"--verify", nullptr, "take the backup WITH CHECKSUM, then have the server read it back",
         setFlag<&BackupOptions::verify>, flagWritten<&BackupOptions::verify>},
        {"--copy-only", nullptr, "COPY_ONLY: leave the base of differential backups as it is",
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
