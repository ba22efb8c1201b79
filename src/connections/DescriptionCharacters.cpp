#include "connections/DescriptionCharacters.h"

#include "text/ControlCharacters.h"

namespace quorvane {

std::optional<char32_t> characterRefusedInDescription(std::string_view description)
{
    if (const std::optional<char32_t> control = firstControlCharacter(description))
        return control;
    return firstLookAlikeCharacter(description);
}

} // namespace quorvane
