#include "TdsEdition.h"

namespace quorvane::test {

std::optional<TdsEdition> TdsEdition::named(std::string_view key)
{
    struct Known {
        std::string_view key;
        const char* name;
        bool compresses;
    };
    static constexpr Known kKnown[] = {
        {"express", "Express Edition (64-bit)", false},    {"web", "Web Edition (64-bit)", false},
        {"standard", "Standard Edition (64-bit)", true},   {"enterprise", "Enterprise Edition (64-bit)", true},
        {"developer", "Developer Edition (64-bit)", true},
    };
    for (const Known& known : kKnown)
        if (known.key == key)
            return TdsEdition(known.name, known.compresses);
    return std::nullopt;
}

TdsEdition TdsEdition::developer() { return *named("developer"); }

TdsRecoveryModel TdsEdition::modelRecoveryModel() const
{
    return name_.rfind("Express", 0) == 0 ? TdsRecoveryModel::Simple : TdsRecoveryModel::Full;
}

} // namespace quorvane::test
