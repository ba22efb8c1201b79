#include "startup/TerminalProgress.h"

#include "text/ControlCharacters.h"

#include <cstdio>
#include <ostream>

namespace quorvane {
namespace {

// "H:MM:SS": a backup may take hours.
std::string elapsedText(std::chrono::steady_clock::duration elapsed)
{
    const long seconds = static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
    return text;
}

} // namespace

TerminalProgress::TerminalProgress(std::ostream& terminal) : terminal_(terminal) {}

void TerminalProgress::databaseStarted(const std::string& database) { start(database); }

void TerminalProgress::restoreStarted(const std::string& database, const std::string&, int step, int steps)
{
    if (steps == 1) {
        start(database);
        return;
    }
    // One line for the chain: the count moves on, the clock goes on.
    const bool first = step == 1;
    label_ = escapeControlCharacters(database) + " (" + std::to_string(step) + "/" + std::to_string(steps) + ")";
    percent_ = 0;
    if (first) {
        after_.clear();
        start_ = std::chrono::steady_clock::now();
    }
    draw();
}

void TerminalProgress::testRestoreStarted(const std::string& database, const std::string&)
{
    start(database + " (test restore)");
}

void TerminalProgress::start(std::string label)
{
    // The name the server listed, drawn on the terminal: escaped, as every
    // text from outside is there.
    label_ = escapeControlCharacters(label);
    percent_ = 0;
    after_.clear();
    start_ = std::chrono::steady_clock::now();
    draw();
}

void TerminalProgress::progress(int percent)
{
    percent_ = percent;
    draw();
}

void TerminalProgress::verifying()
{
    after_ = ", verifying";
    draw();
}

void TerminalProgress::checkStarted(const std::string&)
{
    after_ = ", checking";
    draw();
}

// A test restore goes on from its backup's line to a line of its own, which
// its last step ends.
void TerminalProgress::stepEnded(const StepOutcome& outcome)
{
    const bool ends =
        outcome.step == JobStep::Backup || outcome.step == JobStep::Restore || outcome.step == JobStep::DropScratch;
    if (ends)
        endLine();
}

void TerminalProgress::fullInstead(const std::string&, const Failure&) { endLine(); }

void TerminalProgress::endLine()
{
    if (!drawn_)
        return;
    draw();
    terminal_ << '\n';
    terminal_.flush();
    drawn_ = false;
}

void TerminalProgress::draw()
{
    // Back to the line's start, the new text over the old, and whatever a
    // longer old text left beyond it erased.
    terminal_ << '\r' << label_ << ": " << percent_ << "% " << elapsedText(std::chrono::steady_clock::now() - start_)
              << after_ << "\x1b[K";
    terminal_.flush();
    drawn_ = true;
}

} // namespace quorvane
