#pragma once

#include <optional>
#include <string_view>

namespace quorvane {

// A character that `description` may not hold, if it holds any: its first
// control character, else its first character that shows as nothing. A
// description is the name a saved connection is listed under and the text
// the unattended run and quorvane-list find it by: besides the control
// characters that no text of a row may hold (isControlCharacter), it holds
// none of the look-alike characters (isLookAlikeCharacter), so that two
// descriptions that read alike are the same description.
std::optional<char32_t> characterRefusedInDescription(std::string_view description);

} // namespace quorvane
