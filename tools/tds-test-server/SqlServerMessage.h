#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// An error or informational message as SQL Server raises it. Severity 10 and
// below travels as an INFO token, above as an ERROR token.
struct SqlServerMessage {
    std::int32_t number = 0;
    std::uint8_t state = 1;
    std::uint8_t severity = 0;
    std::string text; // UTF-8
    std::int32_t line = 1;
    // The procedure the message is raised in; empty: the batch itself.
    std::string procedure;
    // What fills the message's wording, for a session that reads another
    // language (SqlServerMessageTexts); empty for messages without one.
    std::vector<std::string> arguments;

    bool isError() const { return severity > 10; }
};

} // namespace quorvane::test
