#include "cli/ScheduleArguments.h"

#include "cli/UsageError.h"
#include "jobs/JobCommandLine.h"

#include <algorithm>

namespace quorvane::cli {

namespace {

const std::vector<std::string> kWithValue = {"--descr", "--database", "--file", "--at", "--days", "--every"};

bool takesValue(const std::string& option)
{
    return std::find(kWithValue.begin(), kWithValue.end(), option) != kWithValue.end();
}

const JobOption* jobOptionNamed(const std::string& word)
{
    for (const JobOption& option : jobOptions())
        if (word == option.name)
            return &option;
    return nullptr;
}

std::string valueAfter(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a value");
    return args[++i];
}

} // namespace

std::optional<std::string> ScheduleArguments::value(const std::string& name) const
{
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

ScheduleArguments parseScheduleArguments(const std::vector<std::string>& args)
{
    ScheduleArguments a;
    bool haveCommand = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        if (word == "--help" || word == "-h") {
            a.help = true;
        } else if (word == "--version") {
            a.version = true;
        } else if (word == kAllDatabases) {
            a.allDatabases = true;
        } else if (takesValue(word)) {
            if (a.values.count(word))
                throw UsageError(word + " is given twice");
            a.values[word] = valueAfter(args, i);
        } else if (const JobOption* option = jobOptionNamed(word)) {
            a.jobWords.push_back(word);
            if (option->value != nullptr)
                a.jobWords.push_back(valueAfter(args, i));
        } else if (word.starts_with("--")) {
            throw UsageError("unknown option " + word);
        } else if (!haveCommand) {
            a.command = word;
            haveCommand = true;
        } else {
            a.positional.push_back(word);
        }
    }
    if (!haveCommand && !a.help && !a.version)
        throw UsageError("a command is missing");
    return a;
}

} // namespace quorvane::cli
