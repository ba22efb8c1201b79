#pragma once

#include "errors/Failure.h"
#include "jobs/ScheduleStore.h"

#include <QString>

namespace quorvane {

// The window's words for schedules, in Italian.

// When it runs: "ogni giorno alle 02:30", "lun, ven alle 02:30", "ogni 15
// minuti".
QString whenText(const ScheduleWhen& when);

// A time the platform told, in local time ("05/01/2027 02:30"); "—" for one
// it does not know.
QString timeText(const std::optional<std::time_t>& when);

// How the last run ended: "riuscita", "non riuscita (stato 5)", "in corso";
// "—" for a schedule that has not run.
QString lastResultText(const ScheduleState& state);

// Why a run ended with `status`, the unattended run's exit status (or, on
// Windows, what Task Scheduler recorded instead): "il server ha rifiutato o
// non ha completato il backup (stato 5)".
QString exitStatusText(int status);

// What the window says at start of a schedule whose last run failed:
//   La pianificazione «Notte» non è riuscita il 04/01/2027 alle 02:00: ...
// Empty for one whose last run succeeded, or that has not run.
QString lastRunFailureText(const ScheduleState& state);

// A failure of a schedule's own (a name or value refused, a schedule
// missing or taken, the platform's tool refusing) in the window's words;
// any other keeps the text its failure carries.
QString scheduleFailureText(const Failure& failure);

} // namespace quorvane
