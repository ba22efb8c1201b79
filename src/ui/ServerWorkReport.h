#pragma once

#include "errors/Failure.h"
#include "ui/ServerSession.h"

#include <QString>

namespace quorvane {

// The window's words for a failure of server work, made from its kind and
// facts: the lines the server and the client library reported, as they
// came; for what the program found itself (the server closed the
// connection, a saved password this machine cannot undo, a login that no
// answer followed), a sentence of the window's own. A kind the window has
// no words of its own for keeps the text its failure carries.
QString serverFailureText(const Failure& failure);

// Hands a failed or broken outcome to the default error report, in the
// window's words, after `firstLine` when there is one (which work failed);
// any other outcome is left alone.
void reportUnanswered(const ServerWorkOutcome& outcome, const QString& firstLine = QString());

} // namespace quorvane
