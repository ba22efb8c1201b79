#include "startup/RunSummary.h"

#include "startup/CommandLineText.h"

#include <ostream>
#include <string_view>

namespace quorvane {
namespace {

constexpr std::string_view kSkipped = "skipped: ";

} // namespace

RunSummary::RunSummary(std::ostream& out, bool everyDatabase) : out_(out), everyDatabase_(everyDatabase) {}

void RunSummary::stepEnded(const StepOutcome& outcome)
{
    switch (outcome.step) {
    case JobStep::List:
        listed_ = outcome.succeeded();
        break;
    case JobStep::Prune:
        if (outcome.succeeded()) {
            out_ << "deleted " << outcome.file << '\n';
            out_.flush();
        }
        break;
    case JobStep::Backup:
        (outcome.succeeded() ? backedUp_ : failed_) += 1;
        break;
    case JobStep::Prepare:
        // A database whose name cannot make its file never reaches its backup.
        if (!outcome.succeeded() && !outcome.database.empty())
            ++failed_;
        break;
    // Counted as the backups they follow or serve; a test restore that fails
    // says so on a line of its own.
    case JobStep::Connect:
    case JobStep::History:
    case JobStep::Plan:
    case JobStep::Restore:
    case JobStep::TestRestore:
    case JobStep::Check:
    case JobStep::DropScratch:
        break;
    }
}

// "Archivio (the server has it OFFLINE, not ONLINE)": why, as the line on
// standard error says it.
void RunSummary::skipped(const std::string& database, const Failure& why)
{
    ++skipped_;
    std::string reason = skippedText(why);
    if (reason.starts_with(kSkipped))
        reason.erase(0, kSkipped.size());
    if (reason.ends_with('.'))
        reason.pop_back();
    skippedWhy_ += (skippedWhy_.empty() ? "; skipped: " : ", ") + database + " (" + reason + ")";
}

void RunSummary::finish()
{
    if (!everyDatabase_ || !listed_)
        return;
    out_ << backedUp_ << " backed up, " << skipped_ << " skipped, " << failed_ << " failed" << skippedWhy_ << '\n';
    out_.flush();
}

} // namespace quorvane
