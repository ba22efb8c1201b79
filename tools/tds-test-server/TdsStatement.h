#pragma once

#include "TdsStatementContext.h"

#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// One statement of a batch, parsed and ready to run. SQL Server parses a
// whole batch before it runs any of it; so does the test server.
class TdsStatement {
public:
    virtual ~TdsStatement() = default;

    // How the handler that read it calls it, e.g. "BACKUP DATABASE".
    virtual std::string_view name() const = 0;
    virtual void run(TdsStatementContext& context) const = 0;

    // What the statement asks for, when it was read into a `Parsed`.
    template <typename Parsed>
    const Parsed* as() const;
};

// A statement read into a value of type `Parsed` and run by a function of
// its handler.
template <typename Parsed>
class TdsStatementOf final : public TdsStatement {
public:
    using Runner = void (*)(const Parsed&, TdsStatementContext&);

    TdsStatementOf(std::string name, Parsed parsed, Runner runner)
        : name_(std::move(name)), parsed_(std::move(parsed)), runner_(runner)
    {
    }

    std::string_view name() const override { return name_; }
    void run(TdsStatementContext& context) const override { runner_(parsed_, context); }
    const Parsed& parsed() const { return parsed_; }

private:
    std::string name_;
    Parsed parsed_;
    Runner runner_;
};

template <typename Parsed>
const Parsed* TdsStatement::as() const
{
    const auto* of = dynamic_cast<const TdsStatementOf<Parsed>*>(this);
    return of ? &of->parsed() : nullptr;
}

} // namespace quorvane::test
