#include "startup/UnattendedRun.h"

#include "connections/SavedConnection.h"
#include "connections/SavedConnectionLookup.h"
#include "jobs/JobCommandLine.h"
#include "jobs/JobObservers.h"
#include "jobs/JobRunner.h"
#include "server/ServerConnection.h"
#include "server/WorkMonitor.h"
#include "startup/CommandLineText.h"
#include "startup/ExecutablePath.h"
#include "startup/ProcessSecrecy.h"
#include "startup/RunSummary.h"
#include "startup/StandardError.h"
#include "startup/TerminalProgress.h"
#include "startup/UnattendedReport.h"

#include <functional>
#include <optional>
#include <ostream>
#include <utility>

namespace quorvane {
namespace {

// The saved connection a job goes through; a read of the history is the
// window's only and names none.
const std::string& descriptionOf(const BackupJob& job) { return job.description; }
const std::string& descriptionOf(const RestoreJob& job) { return job.description; }
template <typename Read>
const std::string& descriptionOf(const Read&)
{
    static const std::string none;
    return none;
}

// Runs one step; a failure is reported and becomes the step's status.
bool step(std::ostream& errors, ExitStatus onFailure, ExitStatus& status, const std::function<void()>& work)
{
    try {
        work();
        return true;
    } catch (const std::exception& e) {
        UnattendedReport::say(errors, commandLineText(e));
        status = onFailure;
        return false;
    }
}

} // namespace

UnattendedRun::UnattendedRun(std::string tablePath, Job job, bool showProgress)
    : tablePath_(std::move(tablePath)), job_(std::move(job)), showProgress_(showProgress)
{
}

ExitStatus UnattendedRun::runBesideExecutable(const std::vector<std::string>& arguments, std::ostream& out,
                                              std::ostream& errors)
{
    // The run holds a saved password in clear: no core file may keep it.
    keepOutOfCoreFiles();
    ExitStatus status = ExitStatus::Success;
    Job job;
    if (!step(errors, ExitStatus::Failure, status, [&] { job = jobOf(arguments); }))
        return status;
    std::string table;
    if (!step(errors, ExitStatus::TableFailed, status, [&] { table = tablePathBesideExecutable(); }))
        return status;
    // Someone watching at a terminal sees the backup advance; cron, systemd
    // and pipes get nothing on success, as always.
    const bool showProgress = standardErrorIsTerminal();
    return UnattendedRun(table, std::move(job), showProgress).run(out, errors);
}

ExitStatus UnattendedRun::run(std::ostream& out, std::ostream& errors) const
{
    const std::string& description =
        std::visit([](const auto& job) -> const std::string& { return descriptionOf(job); }, job_);
    const auto* backup = std::get_if<BackupJob>(&job_);
    const bool everyDatabase = backup != nullptr && backup->everyDatabase();
    const UnattendedReport::Run kind = backup == nullptr ? UnattendedReport::Run::Restore
                                       : everyDatabase   ? UnattendedReport::Run::EveryDatabase
                                                         : UnattendedReport::Run::OneBackup;
    ExitStatus status = ExitStatus::Success;
    ServerConnection connection;
    // The run applies the row its lookup finds and no other, so a row that
    // cannot be applied breaks only the backups that name it. It only reads:
    // a table the user made read-only still serves it, and a scheduled job
    // never writes to the saved connections.
    std::optional<SavedConnection> row;
    if (!step(errors, ExitStatus::TableFailed, status,
              [&] { row = SavedConnectionLookup::find(tablePath_, description); }))
        return status;
    if (!row) {
        UnattendedReport::say(errors, "no saved connection is described as \"" + description + "\".");
        return ExitStatus::NotFound;
    }
    // A password this user cannot unseal (a refused key file or credential,
    // another user's key) is the saved connection's fault: it fails here,
    // like the row, before any server is asked.
    if (!step(errors, ExitStatus::TableFailed, status, [&] {
            connection.apply(ServerLogin::of(std::move(*row)));
            connection.requireReadablePassword();
        }))
        return status;

    // A run of one database logs in once: the password goes as soon as it
    // has. One over every database may have to log in again after a
    // connection broke under one of them, a read-back after one broke once
    // its backup was written, and a test restore to drop its scratch
    // database after one broke under it; they wipe the password at their end.
    const bool mayLogInAgain =
        everyDatabase || (backup != nullptr && (backup->options.verify || backup->options.testRestore));
    UnattendedReport report(errors, kind, [&] {
        if (!mayLogInAgain)
            connection.forgetPassword();
    });
    RunSummary summary(out, everyDatabase);
    std::optional<TerminalProgress> progress;
    if (showProgress_)
        progress.emplace(errors);
    // The progress line is ended before a failure's line follows it.
    JobObservers observers(progress ? std::vector<JobObserver*>{&*progress, &report, &summary}
                                    : std::vector<JobObserver*>{&report, &summary});
    // Nobody can cancel the run: its waits block on the socket. What is no
    // failure of the job's steps (memory running out) fails the run as a
    // backup, or a restore, that could not be made.
    WorkMonitor unattended(WorkMonitor::Cancel::Never);
    const ExitStatus broke = backup != nullptr ? ExitStatus::BackupFailed : ExitStatus::RestoreFailed;
    step(errors, broke, status, [&] { JobRunner(connection, unattended, observers).run(job_); });
    summary.finish();
    connection.forgetPassword();
    if (report.status() != ExitStatus::Success)
        status = report.status();
    if (status != ExitStatus::Success) {
        // After a failure nothing more is said to the server; the
        // connection is only closed.
        connection.drop();
        return status;
    }
    step(errors, ExitStatus::DisconnectFailed, status, [&] { connection.disconnect(); });
    return status;
}

} // namespace quorvane
