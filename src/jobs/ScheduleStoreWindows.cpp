#include "jobs/ScheduleStore.h"

#include "errors/GeneralError.h"
#include "jobs/ChildProcess.h"
#include "jobs/TaskXml.h"
#include "text/Utf16.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <utility>

#include <windows.h>

#define SECURITY_WIN32
#include <secext.h>

namespace quorvane {

namespace {

constexpr std::string_view kFolder = "\\Quorvane\\";
// Task Scheduler's "Last Result" of a task that has not run yet
// (SCHED_S_TASK_HAS_NOT_RUN).
constexpr int kHasNotRun = 0x41303;

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

ChildProcess::Result schtasks(std::vector<std::string> words, bool mustSucceed = true)
{
    words.insert(words.begin(), "schtasks");
    auto result = ChildProcess::run(words);
    if (mustSucceed && result.status != 0)
        throw GeneralError({.kind = ErrorKind::Unavailable,
                            .detail = trimmed(result.err),
                            .name = "schtasks " + words[1],
                            .problem = Problem::SchedulerFailed,
                            .number = result.status});
    return result;
}

// The task's definition, when there is such a task. (wine's schtasks answers
// every /Query with success and nothing else.)
std::optional<std::string> taskDefinition(const std::string& path)
{
    auto result = schtasks({"/Query", "/XML", "/TN", path}, false);
    if (result.status != 0 || result.out.find("<Task") == std::string::npos)
        return std::nullopt;
    return std::move(result.out);
}

// The fields of one line of CSV as schtasks writes it: each in double
// quotes, a quote inside doubled.
std::vector<std::string> csvFields(std::string_view line)
{
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (std::size_t at = 0; at < line.size(); ++at) {
        const char c = line[at];
        if (c == '"' && quoted && at + 1 < line.size() && line[at + 1] == '"')
            field += line[++at];
        else if (c == '"')
            quoted = !quoted;
        else if (c == ',' && !quoted)
            fields.push_back(std::exchange(field, {}));
        else if (c != '\r')
            field += c;
    }
    fields.push_back(field);
    return fields;
}

std::vector<std::vector<std::string>> csvLines(const std::string& text)
{
    std::vector<std::vector<std::string>> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start + 1)
            lines.push_back(csvFields(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }
    return lines;
}

// The task's XML as schtasks reads it best: UTF-16 behind a byte order
// mark, as Task Scheduler writes its own.
void writeTask(const std::string& file, const std::string& xml)
{
    const std::u16string units = utf16FromUtf8(xml);
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : units) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    std::ofstream out(std::filesystem::u8path(file), std::ios::binary);
    out << bytes;
    if (!out.flush())
        throw GeneralError(
            {.kind = ErrorKind::Io, .file = file, .step = FileStep::WriteSchedule, .detail = "it cannot be written"});
}

// The last run's status, from the verbose listing's seventh field, "Last
// Result", the one that is a number whatever the language.
std::optional<int> lastStatus(const std::string& path)
{
    const auto lines = csvLines(schtasks({"/Query", "/TN", path, "/V", "/FO", "CSV", "/NH"}).out);
    if (lines.empty() || lines.front().size() < 7)
        return std::nullopt;
    const auto& text = lines.front()[6];
    int status = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), status);
    if (error != std::errc() || end != text.data() + text.size() || status == kHasNotRun)
        return std::nullopt;
    return status;
}

std::string userId()
{
    wchar_t name[512];
    ULONG length = 512;
    if (!GetUserNameExW(NameSamCompatible, name, &length))
        return {};
    return utf8FromUtf16(std::u16string(name, name + length));
}

std::string temporaryFolder()
{
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, folder);
    return utf8FromUtf16(std::u16string(folder, folder + length));
}

} // namespace

ScheduleStore::ScheduleStore(Places places) : places_(std::move(places)) {}

ScheduleStore ScheduleStore::forThisUser() { return ScheduleStore({.folder = temporaryFolder(), .userId = userId()}); }

ScheduleStore::Started ScheduleStore::add(const Schedule& schedule) const
{
    const auto xml = TaskXml::task(schedule, places_.userId);
    const auto path = TaskXml::path(schedule.name);
    if (taskDefinition(path))
        throw GeneralError({.kind = ErrorKind::AlreadyExists,
                            .file = path,
                            .name = schedule.name,
                            .problem = Problem::ScheduleExists});
    const std::string file = places_.folder + "quorvane-" + schedule.name + ".xml";
    writeTask(file, xml);
    // The XML names the account; /RP without a value has schtasks ask for
    // its password itself, on this program's console.
    const int status = ChildProcess::runAttached({"schtasks", "/Create", "/XML", file, "/TN", path, "/RP"});
    std::filesystem::remove(std::filesystem::u8path(file));
    if (status != 0)
        throw GeneralError({.kind = ErrorKind::Unavailable,
                            .name = "schtasks /Create",
                            .problem = Problem::SchedulerFailed,
                            .number = status});
    return Started::Now;
}

std::vector<ScheduleState> ScheduleStore::list() const
{
    std::vector<ScheduleState> states;
    for (const auto& fields : csvLines(schtasks({"/Query", "/FO", "CSV", "/NH"}, false).out)) {
        const auto& path = fields.front();
        if (!path.starts_with(kFolder))
            continue;
        const auto name = path.substr(kFolder.size());
        const auto definition = taskDefinition(path);
        auto schedule = definition ? TaskXml::read(name, *definition) : std::nullopt;
        try {
            if (!schedule)
                continue;
            schedule->check();
        } catch (const GeneralError&) {
            continue; // not a name or a command line this program writes
        }
        states.push_back({.schedule = std::move(*schedule), .lastStatus = lastStatus(path)});
    }
    std::sort(states.begin(), states.end(),
              [](const auto& a, const auto& b) { return a.schedule.name < b.schedule.name; });
    states.erase(std::unique(states.begin(), states.end(),
                             [](const auto& a, const auto& b) { return a.schedule.name == b.schedule.name; }),
                 states.end());
    return states;
}

void ScheduleStore::remove(const std::string& name) const
{
    const auto path = TaskXml::path(name);
    if (!taskDefinition(path))
        throw GeneralError({.kind = ErrorKind::NotFound, .name = name, .problem = Problem::ScheduleNotFound});
    schtasks({"/Delete", "/TN", path, "/F"});
}

} // namespace quorvane
