#pragma once

#include <stdexcept>

namespace quorvane::cli {

// The command line of quorvane-list asks for something it does not take:
// reported with the usage text and exit status 2, and nothing is touched.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quorvane::cli
