#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The little of XML that a task's definition needs: its text escaped, and
// read back from the document Task Scheduler gives (elements without
// prefixes, as it writes them; no comments or CDATA inside them).
class XmlText {
public:
    // `text` as an element's content: &, < and > escaped.
    static std::string escaped(std::string_view text);

    // The content of the first element `name` inside `xml`, its entities
    // and character references undone; nothing when there is none, or its
    // content is not plain text.
    static std::optional<std::string> element(std::string_view xml, std::string_view name);

    // Whether an element `name` (empty or not) is in `xml`.
    static bool has(std::string_view xml, std::string_view name);

    // The part of `xml` inside the first element `name`.
    static std::string_view inside(std::string_view xml, std::string_view name);
};

} // namespace quorvane
