#include "jobs/ScheduleStore.h"

#include "connections/ConfigurationHome.h"
#include "errors/GeneralError.h"
#include "jobs/ChildProcess.h"
#include "jobs/SystemdShow.h"
#include "jobs/SystemdUnits.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace quorvane {

namespace {

namespace fs = std::filesystem;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// systemctl --user on the units in `folder`, and what its failure says.
// Without a manager systemctl links and unlinks units itself, in
// $XDG_CONFIG_HOME/systemd/user: the folder's.
ChildProcess::Result systemctl(const std::string& folder, std::vector<std::string> words,
                               std::vector<std::pair<std::string, std::string>> environment = {})
{
    words.insert(words.begin(), {"systemctl", "--user"});
    environment.emplace_back("XDG_CONFIG_HOME", fs::path(folder).parent_path().parent_path().string());
    auto result = ChildProcess::run(words, environment);
    if (result.status != 0) {
        std::string command;
        for (const auto& word : words)
            command += (command.empty() ? "" : " ") + word;
        throw GeneralError({.kind = ErrorKind::Unavailable,
                            .detail = trimmed(result.err),
                            .name = command,
                            .problem = Problem::SchedulerFailed,
                            .number = result.status});
    }
    return result;
}

// Whether the user's service manager runs: systemctl says "offline" (and
// fails) when it cannot reach one.
bool managerRuns()
{
    const auto state = trimmed(ChildProcess::run({"systemctl", "--user", "is-system-running"}).out);
    return !state.empty() && state != "offline" && state != "unknown";
}

[[noreturn]] void fileFailure(FileStep step, const std::string& file, int error)
{
    throw GeneralError({.kind = ErrorKind::Io, .file = file, .step = step, .systemError = error});
}

// Written beside its place and renamed there, so that the manager never
// reads half a unit.
void writeUnit(const std::string& path, const std::string& text)
{
    const std::string temporary = path + ".new";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        fileFailure(FileStep::WriteSchedule, path, errno);
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int error = errno;
    if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int failure = written ? errno : error;
        ::unlink(temporary.c_str());
        fileFailure(FileStep::WriteSchedule, path, failure);
    }
}

void removeUnit(const std::string& path)
{
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        fileFailure(FileStep::RemoveSchedule, path, errno);
}

std::optional<std::string> readUnit(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct UnitFiles {
    std::string timer;
    std::string service;
};

UnitFiles unitFiles(const std::string& folder, const std::string& name)
{
    const std::string base = folder + "/" + SystemdUnits::unitName(name);
    return {base + ".timer", base + ".service"};
}

std::chrono::microseconds monotonicNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::microseconds(now.tv_nsec / 1000);
}

// What the manager says of the schedules' runs.
void addRuns(const std::string& folder, std::vector<ScheduleState>& states)
{
    if (states.empty() || !managerRuns())
        return;
    auto words = SystemdShow::properties();
    words.insert(words.begin(), {"show", "--timestamp=unix"});
    for (const auto& state : states) {
        const auto unit = SystemdUnits::unitName(state.schedule.name);
        words.insert(words.end(), {unit + ".timer", unit + ".service"});
    }
    const auto units =
        SystemdShow::read(systemctl(folder, words, {{"TZ", "UTC"}}).out, std::time(nullptr), monotonicNow());
    for (auto& state : states) {
        const auto unit = SystemdUnits::unitName(state.schedule.name);
        if (const auto timer = units.find(unit + ".timer"); timer != units.end())
            state.nextRun = timer->second.next;
        if (const auto service = units.find(unit + ".service"); service != units.end() && service->second.lastStart) {
            state.lastRun = service->second.lastStart;
            state.lastStatus = service->second.lastStatus;
        }
    }
}

} // namespace

ScheduleStore::ScheduleStore(Places places) : places_(std::move(places)) {}

ScheduleStore ScheduleStore::forThisUser()
{
    const auto home = configurationHome();
    if (!home)
        throw GeneralError({.kind = ErrorKind::Unavailable, .problem = Problem::NoHomeFolder});
    return ScheduleStore({.folder = *home + "/systemd/user"});
}

ScheduleStore::Started ScheduleStore::add(const Schedule& schedule) const
{
    const auto timer = SystemdUnits::timer(schedule);
    const auto service = SystemdUnits::service(schedule);
    const auto files = unitFiles(places_.folder, schedule.name);
    for (const auto& file : {files.timer, files.service})
        if (fs::exists(file))
            throw GeneralError({.kind = ErrorKind::AlreadyExists,
                                .file = file,
                                .name = schedule.name,
                                .problem = Problem::ScheduleExists});
    std::error_code error;
    fs::create_directories(places_.folder, error);
    if (error)
        fileFailure(FileStep::WriteSchedule, places_.folder, error.value());
    const bool running = managerRuns();
    writeUnit(files.service, service);
    try {
        writeUnit(files.timer, timer);
        if (running)
            systemctl(places_.folder, {"daemon-reload"});
        // Offline, enable only links the timer where the manager starts it.
        const auto unit = SystemdUnits::unitName(schedule.name) + ".timer";
        systemctl(places_.folder, running ? std::vector<std::string>{"enable", "--now", unit}
                                          : std::vector<std::string>{"enable", unit});
    } catch (...) {
        ::unlink(files.timer.c_str());
        ::unlink(files.service.c_str());
        throw;
    }
    return running ? Started::Now : Started::WithNextLogin;
}

std::vector<ScheduleState> ScheduleStore::list() const
{
    std::vector<ScheduleState> states;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(places_.folder, error)) {
        const auto file = entry.path().filename().string();
        const std::string prefix = SystemdUnits::unitName("");
        if (!file.starts_with(prefix) || !file.ends_with(".timer"))
            continue;
        const auto name = file.substr(prefix.size(), file.size() - prefix.size() - 6);
        const auto files = unitFiles(places_.folder, name);
        const auto timer = readUnit(files.timer);
        const auto service = readUnit(files.service);
        if (!timer || !service)
            continue;
        auto schedule = SystemdUnits::read(name, *timer, *service);
        try {
            if (schedule) {
                schedule->check();
                states.push_back({.schedule = std::move(*schedule)});
            }
        } catch (const GeneralError&) {
            // Not a name or a command line this program writes.
        }
    }
    std::sort(states.begin(), states.end(),
              [](const auto& a, const auto& b) { return a.schedule.name < b.schedule.name; });
    addRuns(places_.folder, states);
    return states;
}

void ScheduleStore::remove(const std::string& name) const
{
    const auto files = unitFiles(places_.folder, name);
    const bool hasTimer = fs::exists(files.timer);
    if (!hasTimer && !fs::exists(files.service))
        throw GeneralError({.kind = ErrorKind::NotFound, .name = name, .problem = Problem::ScheduleNotFound});
    const bool running = managerRuns();
    const auto unit = SystemdUnits::unitName(name);
    if (hasTimer)
        systemctl(places_.folder, running ? std::vector<std::string>{"disable", "--now", unit + ".timer"}
                                          : std::vector<std::string>{"disable", unit + ".timer"});
    removeUnit(files.timer);
    removeUnit(files.service);
    if (!running)
        return;
    systemctl(places_.folder, {"daemon-reload"});
    // A failed run leaves the service listed as failed until it is reset.
    ChildProcess::run({"systemctl", "--user", "reset-failed", unit + ".service"});
}

} // namespace quorvane
