#include "startup/RunSummary.h"

#include <ostream>

namespace quorvane {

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
    case JobStep::Connect:
    case JobStep::History:
        break;
    }
}

void RunSummary::skipped(const std::string& database, const Failure& why)
{
    ++skipped_;
    skippedWhy_ += (skippedWhy_.empty() ? "; skipped: " : ", ") + database + " (" + why.value + ")";
}

void RunSummary::finish()
{
    if (!everyDatabase_ || !listed_)
        return;
    out_ << backedUp_ << " backed up, " << skipped_ << " skipped, " << failed_ << " failed" << skippedWhy_ << '\n';
    out_.flush();
}

} // namespace quorvane
