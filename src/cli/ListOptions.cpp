#include "cli/ListOptions.h"

#include "cli/UsageError.h"

#include <algorithm>

namespace quorvane::cli {

namespace {

// The options that take a value besides the columns'.
const std::vector<std::string> kWithValue = {"--dir", "--descr", "--new-descr"};

bool takesValue(const std::string& option)
{
    return std::find(kWithValue.begin(), kWithValue.end(), option) != kWithValue.end() ||
           std::any_of(kColumnOptions.begin(), kColumnOptions.end(),
                       [&](const ColumnOption& c) { return option == c.option; });
}

} // namespace

std::optional<std::string> ListOptions::value(const std::string& name) const
{
    auto it = values.find(name);
    return it == values.end() ? std::nullopt : std::optional<std::string>(it->second);
}

void ListOptions::allowOnly(const std::vector<std::string>& allowed, bool passwords, std::size_t positionals) const
{
    for (const auto& [name, v] : values)
        if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
            throw UsageError(name + " does not go with " + command);
    if (passwordStdin && !passwords)
        throw UsageError("--password-stdin does not go with " + command);
    if (positional.size() > positionals)
        throw UsageError("unexpected argument " + positional.back());
    if (ifMissing && command != "init")
        throw UsageError("--if-missing does not go with " + command);
}

ListOptions parseListOptions(const std::vector<std::string>& args)
{
    ListOptions o;
    bool haveCommand = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--password-stdin") {
            o.passwordStdin = true;
        } else if (a == "--if-missing") {
            o.ifMissing = true;
        } else if (takesValue(a)) {
            if (i + 1 >= args.size())
                throw UsageError(a + " needs a value");
            if (o.values.count(a))
                throw UsageError(a + " is given twice");
            o.values[a] = args[++i];
        } else if (a.starts_with("--")) {
            throw UsageError("unknown option " + a);
        } else if (!haveCommand) {
            o.command = a;
            haveCommand = true;
        } else {
            o.positional.push_back(a);
        }
    }
    if (!haveCommand && !o.help && !o.version)
        throw UsageError("a command is missing");
    return o;
}

} // namespace quorvane::cli
