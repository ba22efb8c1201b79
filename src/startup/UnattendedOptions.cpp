#include "startup/UnattendedOptions.h"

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
    }
    return options;
}

} // namespace quorvane
