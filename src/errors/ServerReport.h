#pragma once

#include <string>

namespace quorvane {

// One line of what the client library (DB-Library) or the server reported.
struct ServerReport {
    enum class Source {
        Library, // the client library's own error
        System, // the operating-system error that came with one
        Server, // a message the server sent
    };
    Source source = Source::Server;
    int number = 0;
    int severity = 0;
    std::string text;
};

} // namespace quorvane
