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

void TerminalProgress::databaseStarted(const std::string& database)
{
    // The name the server listed, drawn on the terminal: escaped, as every
    // text from outside is there.
    database_ = escapeControlCharacters(database);
    percent_ = 0;
    verifying_ = false;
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
    verifying_ = true;
    draw();
}

void TerminalProgress::stepEnded(const StepOutcome& outcome)
{
    if (outcome.step == JobStep::Backup)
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
    terminal_ << '\r' << database_ << ": " << percent_ << "% " << elapsedText(std::chrono::steady_clock::now() - start_)
              << (verifying_ ? ", verifying" : "") << "\x1b[K";
    terminal_.flush();
    drawn_ = true;
}

} // namespace quorvane
