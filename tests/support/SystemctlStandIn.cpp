#include "SystemctlStandIn.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace quorvane::test {

namespace fs = std::filesystem;

NoServiceManager::NoServiceManager()
    : runtime_("XDG_RUNTIME_DIR", std::nullopt), bus_("DBUS_SESSION_BUS_ADDRESS", std::nullopt)
{
}

StandInSystemctl::StandInSystemctl() : path_("PATH", dir_.path().string() + ":" + std::getenv("PATH"))
{
    const auto script = dir_.path() / "systemctl";
    std::ofstream(script) << "#!/bin/sh\n"
                             "d=$(dirname \"$0\")\n"
                             "echo \"$* TZ=$TZ\" >> \"$d/calls.log\"\n"
                             "case \" $* \" in\n"
                             "  *\" is-system-running \"*) echo running ;;\n"
                             "  *\" show \"*) cat \"$d/show.txt\" ;;\n"
                             "esac\n"
                             "if [ -f \"$d/fail.txt\" ] && [ \"$2\" = \"$(cat \"$d/fail.txt\")\" ]; then\n"
                             "  echo \"Failed to $2 unit: Access denied\" >&2; exit 1\n"
                             "fi\n";
    fs::permissions(script, fs::perms::owner_all);
}

std::vector<std::string> StandInSystemctl::calls() const
{
    std::vector<std::string> lines;
    std::ifstream in(dir_.path() / "calls.log");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void StandInSystemctl::answerShow(const std::string& text) const { std::ofstream(dir_.path() / "show.txt") << text; }

void StandInSystemctl::fail(const std::string& command) const { std::ofstream(dir_.path() / "fail.txt") << command; }

bool haveSystemctl() { return fs::exists("/usr/bin/systemctl") || fs::exists("/bin/systemctl"); }

} // namespace quorvane::test
