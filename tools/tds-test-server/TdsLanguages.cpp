#include "TdsLanguages.h"

#include "TdsNames.h"

namespace quorvane::test {

std::optional<std::string> TdsLanguages::named(const std::string& nameOrAlias)
{
    if (TdsNames::same(nameOrAlias, "us_english") || TdsNames::same(nameOrAlias, "English"))
        return std::string(kDefault);
    if (TdsNames::same(nameOrAlias, "Italiano") || TdsNames::same(nameOrAlias, "Italian"))
        return std::string("Italiano");
    return std::nullopt;
}

bool TdsLanguages::italian(const std::string& name) { return name == "Italiano"; }

} // namespace quorvane::test
