#pragma once

#include <string>

namespace quorvane {

// One statement as a request makes it for the server: its text as it goes
// over the wire, and the number of the server's message that says it has
// done its work (0: none does), which a late cancel cannot undo.
struct ServerStatement {
    std::string text;
    int finishedMessage = 0;
};

} // namespace quorvane
