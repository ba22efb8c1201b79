#pragma once

#include <string>

namespace quorvane::test {

// What a RESTORE HEADERONLY statement asks for.
struct TsqlHeaderOnlyStatement {
    std::string path; // UTF-8, the FROM DISK string
    int file = 0; // WITH FILE = n; 0: every set on the media
};

} // namespace quorvane::test
