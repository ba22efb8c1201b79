#pragma once

#include "errors/Failure.h"

#include <ostream>

namespace quorvane::test {

// A failure and the words it is to be put in, for tables of cases.
struct TextCase {
    const char* what;
    Failure failure;
    const char* text;
};

inline void PrintTo(const TextCase& c, std::ostream* os) { *os << c.what; }

// The client library's bare "connection failed" (SYBECONN).
inline const ServerReport kConnectionFailed{ServerReport::Source::Library, 20002, 9,
                                            "Adaptive Server connection failed"};

} // namespace quorvane::test
