#pragma once

#include "DbLibResult.h"

#include <stdexcept>

namespace quorvane::test {

// dbopen failed; `result()` holds what the server and the library said.
class DbLibError : public std::runtime_error {
public:
    explicit DbLibError(DbLibResult result)
        : std::runtime_error("DB-Library could not connect"), result_(std::move(result))
    {
    }

    const DbLibResult& result() const { return result_; }

private:
    DbLibResult result_;
};

} // namespace quorvane::test
