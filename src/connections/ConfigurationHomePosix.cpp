#include "connections/ConfigurationHome.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace quorvane {

std::string absolutePathVariable(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::optional<std::string> configurationHome()
{
    if (std::string home = absolutePathVariable("XDG_CONFIG_HOME"); !home.empty())
        return home;
    std::string home = absolutePathVariable("HOME");
    if (home.empty())
        if (const passwd* user = ::getpwuid(::geteuid()); user != nullptr && user->pw_dir != nullptr)
            home = user->pw_dir;
    if (home.empty() || home[0] != '/')
        return std::nullopt;
    return home + "/.config";
}

} // namespace quorvane
