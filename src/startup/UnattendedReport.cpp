#include "startup/UnattendedReport.h"

#include "errors/Quoted.h"
#include "startup/CommandLineText.h"

#include <ostream>
#include <utility>

namespace quorvane {
namespace {

// The status of a step that failed with `failure`.
ExitStatus statusOf(JobStep step, const DatabaseError& failure, bool restoring)
{
    switch (step) {
    case JobStep::Connect:
        return ExitStatus::ConnectFailed;
    case JobStep::Backup:
        if (failure.kind() == ErrorKind::NoFullBackup)
            return ExitStatus::NoFullBackup;
        return failure.kind() == ErrorKind::VerificationFailed ? ExitStatus::VerificationFailed
                                                               : ExitStatus::BackupFailed;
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
    const bool everyDatabase = run_ == Run::EveryDatabase;
    if (everyDatabase && !outcome.database.empty())
        sayFor(errors_, outcome.database, commandLineText(*outcome.failure));
    else
        say(errors_, commandLineText(*outcome.failure));
    if (outcome.leftRestoring)
        say(errors_, leftRestoringText(outcome.database));
    if (status_ == ExitStatus::Success)
        status_ = statusOf(outcome.step, *outcome.failure, run_ == Run::Restore);
}

void UnattendedReport::skipped(const std::string& database, const Failure& why)
{
    sayFor(errors_, database, skippedText(why));
}

void UnattendedReport::fullInstead(const std::string& database, const Failure& why)
{
    sayFor(errors_, database, fullInsteadText(why));
}

void UnattendedReport::say(std::ostream& errors, const std::string& message)
{
    std::string text = message;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.erase(at, 1);
    errors << "quorvane: " << text << '\n';
    errors.flush();
}

void UnattendedReport::sayFor(std::ostream& errors, const std::string& database, const std::string& message)
{
    std::string text = message;
    for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;)
        text.replace(at, 2, " ");
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    errors << "quorvane: " << database << ": " << text << '\n';
    errors.flush();
}

} // namespace quorvane
