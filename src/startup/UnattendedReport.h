#pragma once

#include "jobs/JobObserver.h"
#include "startup/ExitStatus.h"

#include <functional>
#include <iosfwd>
#include <string>

namespace quorvane {

// What an unattended run says of its job on standard error, and the status
// it ends with: nothing on success, but for a restore that replaced a
// database, which says so; each failure as the program's name and its
// message, the server's lines one per line (a restore that left its
// database restoring says that too, and how to bring it back); in a run
// over every database, each database's failure or skip as one line that
// names it, so that each is one line to grep for; a full backup taken in
// place of a differential or log one as such a line too, in any run. The
// status is the first failure's (see ExitStatus).
class UnattendedReport : public JobObserver {
public:
    // What the job is, for the status of a step both kinds share.
    enum class Run { OneBackup, EveryDatabase, Restore };

    // `connected` is called once the login has succeeded.
    UnattendedReport(std::ostream& errors, Run run, std::function<void()> connected = {});

    void stepEnded(const StepOutcome& outcome) override;
    void skipped(const std::string& database, const Failure& why) override;
    void fullInstead(const std::string& database, const Failure& why) override;

    ExitStatus status() const { return status_; }

    // "quorvane: " and the message, its CR LF line breaks made the
    // terminal's, and every other control character escaped (as
    // escapeControlCharacters writes it), so that no text from outside can
    // end a line, draw on the terminal or pass for a line of the program's.
    static void say(std::ostream& errors, const std::string& message);
    // "quorvane: <database>: " and the message on that one line, its line
    // breaks made blanks, the name and the message escaped alike.
    static void sayFor(std::ostream& errors, const std::string& database, const std::string& message);

private:
    std::ostream& errors_;
    const Run run_;
    std::function<void()> connected_;
    ExitStatus status_ = ExitStatus::Success;
};

} // namespace quorvane
