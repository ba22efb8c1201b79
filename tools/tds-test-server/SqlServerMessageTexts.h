#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// SQL Server's messages by number: state, severity and wording, with "%1",
// "%2", ... standing for their arguments, in English (sys.messages'
// us_english) and, for the messages a client reads while a backup or a
// verification runs, in Italian, as a server answers a login whose language
// is Italiano.
class SqlServerMessageTexts {
public:
    struct Text {
        std::int32_t number;
        std::uint8_t state;
        std::uint8_t severity; // as sent: 10 and below travel as 0
        const char* english;
        const char* italian; // null: the message has no Italian wording here
    };

    // Throws std::out_of_range for a number the table lacks.
    static const Text& of(std::int32_t number);
    // The wording with each "%n" replaced by arguments[n - 1].
    static std::string filled(const char* wording, const std::vector<std::string>& arguments);
};

} // namespace quorvane::test
