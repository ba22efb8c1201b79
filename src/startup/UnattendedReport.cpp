#include "startup/UnattendedReport.h"

#include "errors/Quoted.h"
#include "startup/CommandLineText.h"
#include "text/ControlCharacters.h"

#include <ostream>
#include <string_view>
#include <utility>

namespace quorvane {
namespace {

// The status of a backup step that failed with `failure`.
ExitStatus backupStatusOf(const DatabaseError& failure)
{
    switch (failure.kind()) {
    case ErrorKind::VerificationFailed:
        return ExitStatus::VerificationFailed;
    case ErrorKind::VerificationNotDone:
        return ExitStatus::VerificationNotDone;
    case ErrorKind::NoFullBackup:
        return ExitStatus::NoFullBackup;
    default:
        return ExitStatus::BackupFailed;
    }
}

// The status of a step that failed with `failure`.
ExitStatus statusOf(JobStep step, const DatabaseError& failure, bool restoring)
{
    switch (step) {
    case JobStep::Connect:
        return ExitStatus::ConnectFailed;
    case JobStep::Backup:
        return backupStatusOf(failure);
    case JobStep::TestRestore:
    case JobStep::DropScratch:
        return ExitStatus::TestRestoreFailed;
    case JobStep::Check:
        return ExitStatus::CheckFailed;
    case JobStep::Plan:
    case JobStep::Restore:
        return ExitStatus::RestoreFailed;
    case JobStep::Prune:
        return ExitStatus::PruneFailed;
    case JobStep::Prepare:
    case JobStep::List:
    case JobStep::History:
        break;
    }
    return restoring ? ExitStatus::RestoreFailed : ExitStatus::BackupFailed;
}

// The failure with every text it carries escaped: names and states the
// server listed, the server's and the library's lines, which could
// otherwise end a line or pass for another.
Failure escaped(Failure failure)
{
    for (std::string* text : {&failure.file, &failure.detail, &failure.name, &failure.value, &failure.table})
        *text = escapeControlCharacters(*text);
    for (ServerReport& report : failure.reports)
        report.text = escapeControlCharacters(report.text);
    return failure;
}

// The message's lines (split at its CR LF), each escaped, joined by
// `separator`: only the program's own line breaks survive.
std::string escapedLines(std::string_view message, std::string_view separator)
{
    std::string text;
    std::size_t from = 0;
    for (;;) {
        const std::size_t end = message.find("\r\n", from);
        text += escapeControlCharacters(message.substr(from, end - from));
        if (end == std::string_view::npos)
            return text;
        text += separator;
        from = end + 2;
    }
}

} // namespace

UnattendedReport::UnattendedReport(std::ostream& errors, Run run, std::function<void()> connected)
    : errors_(errors), run_(run), connected_(std::move(connected))
{
}

void UnattendedReport::stepEnded(const StepOutcome& outcome)
{
    if (outcome.succeeded()) {
        if (outcome.step == JobStep::Connect && connected_)
            connected_();
        if (outcome.step == JobStep::Restore && outcome.replaced)
            say(errors_, quoted(outcome.database) + " was replaced by the restore of " + quoted(outcome.file) +
                             "; the data it held are gone.");
        return;
    }
    const std::string message = commandLineText(escaped(outcome.failure->failure()));
    if (run_ == Run::EveryDatabase && !outcome.database.empty())
        sayFor(errors_, outcome.database, message);
    else
        say(errors_, message);
    if (outcome.leftRestoring)
        say(errors_, leftRestoringText(outcome.database));
    if (status_ == ExitStatus::Success)
        status_ = statusOf(outcome.step, *outcome.failure, run_ == Run::Restore);
}

void UnattendedReport::skipped(const std::string& database, const Failure& why)
{
    sayFor(errors_, database, skippedText(escaped(why)));
}

void UnattendedReport::fullInstead(const std::string& database, const Failure& why)
{
    sayFor(errors_, database, fullInsteadText(escaped(why)));
}

void UnattendedReport::say(std::ostream& errors, const std::string& message)
{
    errors << "quorvane: " << escapedLines(message, "\n") << '\n';
    errors.flush();
}

void UnattendedReport::sayFor(std::ostream& errors, const std::string& database, const std::string& message)
{
    errors << "quorvane: " << escapeControlCharacters(database) << ": " << escapedLines(message, " ") << '\n';
    errors.flush();
}

} // namespace quorvane
