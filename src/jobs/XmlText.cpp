#include "jobs/XmlText.h"

#include "text/Utf8.h"

#include <charconv>

namespace quorvane {

namespace {

// Where the start tag `<name>` or `<name ...>` or `<name/>` begins.
std::size_t startTag(std::string_view xml, std::string_view name, std::size_t from = 0)
{
    const std::string open = "<" + std::string(name);
    for (auto at = xml.find(open, from); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        const auto after = at + open.size();
        if (after < xml.size() && (xml[after] == '>' || xml[after] == '/' || xml[after] == ' '))
            return at;
    }
    return std::string_view::npos;
}

bool appendReference(std::string_view entity, std::string& text)
{
    static constexpr std::pair<std::string_view, char> named[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, c] : named)
        if (entity == name) {
            text += c;
            return true;
        }
    if (entity.size() < 2 || entity[0] != '#')
        return false;
    const bool hex = entity[1] == 'x';
    const auto digits = entity.substr(hex ? 2 : 1);
    unsigned point = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), point, hex ? 16 : 10);
    if (error != std::errc() || end != digits.data() + digits.size() || point > 0x10FFFF)
        return false;
    appendUtf8(text, point);
    return true;
}

std::optional<std::string> unescaped(std::string_view content)
{
    std::string text;
    for (std::size_t at = 0; at < content.size(); ++at) {
        if (content[at] == '<')
            return std::nullopt;
        if (content[at] != '&') {
            text += content[at];
            continue;
        }
        const auto end = content.find(';', at);
        if (end == std::string_view::npos || !appendReference(content.substr(at + 1, end - at - 1), text))
            return std::nullopt;
        at = end;
    }
    return text;
}

} // namespace

std::string XmlText::escaped(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '&')
            escaped += "&amp;";
        else if (c == '<')
            escaped += "&lt;";
        else if (c == '>')
            escaped += "&gt;";
        else
            escaped += c;
    }
    return escaped;
}

bool XmlText::has(std::string_view xml, std::string_view name) { return startTag(xml, name) != std::string_view::npos; }

std::string_view XmlText::inside(std::string_view xml, std::string_view name)
{
    const auto start = startTag(xml, name);
    if (start == std::string_view::npos)
        return {};
    const auto open = xml.find('>', start);
    if (open == std::string_view::npos || xml[open - 1] == '/')
        return {};
    const auto close = xml.find("</" + std::string(name) + ">", open);
    if (close == std::string_view::npos)
        return {};
    return xml.substr(open + 1, close - open - 1);
}

std::optional<std::string> XmlText::element(std::string_view xml, std::string_view name)
{
    const auto start = startTag(xml, name);
    if (start == std::string_view::npos)
        return std::nullopt;
    const auto open = xml.find('>', start);
    if (open != std::string_view::npos && xml[open - 1] == '/')
        return std::string();
    return unescaped(inside(xml, name));
}

} // namespace quorvane
