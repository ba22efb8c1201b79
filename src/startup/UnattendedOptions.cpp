#include "startup/UnattendedOptions.h"

#include "errors/GeneralError.h"

namespace quorvane {

BackupOptions unattendedOptions(const std::vector<std::string>& words)
{
    BackupOptions options;
    for (const std::string& word : words) {
        if (word == "--verify")
            options.verify = true;
        else if (word == "--copy-only")
            options.copyOnly = true;
        else if (word == "--compress")
            options.compress = true;
        else if (word.size() > 1 && word[0] == '-')
            throw GeneralError(
                Failure{.kind = ErrorKind::InvalidValue, .problem = Problem::UnknownOption, .value = word});
    }
    return options;
}

} // namespace quorvane
