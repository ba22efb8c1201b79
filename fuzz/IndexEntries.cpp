#include "IndexEntries.h"

#include "FuzzSupport.h"

#include <algorithm>
#include <set>

namespace quorvane::fuzz {
namespace {

constexpr std::size_t kPage = 512;

uint32_t le(std::string_view bytes, std::size_t at, std::size_t width)
{
    uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i)
        value |= uint32_t(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return value;
}

char upperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperAscii(a[i]) != upperAscii(b[i]))
            return false;
    return true;
}

std::string_view untilNul(std::string_view bytes) { return bytes.substr(0, std::min(bytes.find('\0'), bytes.size())); }

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Walks the tree from `page`, leaves left to right; false when a block lies
// outside the file, is reached twice or claims more entries than it holds.
struct TreeWalk {
    std::string_view file;
    std::size_t blockBytes;
    std::size_t keyLength;
    std::size_t itemLength;
    std::set<uint32_t> seen;
    std::vector<IndexEntry> entries;

    bool walk(uint32_t page, int depth)
    {
        const std::size_t at = std::size_t(page) * kPage;
        if (depth > 40 || page == 0 || !seen.insert(page).second || at + blockBytes > file.size())
            return false;
        const std::string_view block = file.substr(at, blockBytes);
        const uint32_t count = le(block, 0, 4);
        if (8 + (std::size_t(count) + 1) * itemLength > blockBytes)
            return false;
        const bool leaf = le(block, 8 + count * itemLength, 4) == 0;
        for (std::size_t i = 0; i < count + (leaf ? 0u : 1u); ++i) {
            const std::size_t item = 8 + i * itemLength;
            const uint32_t pointer = le(block, item, 4);
            if (leaf)
                entries.push_back({pointer, std::string(block.substr(item + 4, keyLength))});
            else if (!walk(pointer, depth + 1))
                return false;
        }
        return true;
    }
};

} // namespace

std::optional<TagEntries> readTagEntries(std::string_view mdx, std::string_view tagName)
{
    if (mdx.size() < 4 * kPage)
        return std::nullopt;
    const std::size_t blockBytes = le(mdx, 20, 2) * kPage;
    const uint32_t tags = le(mdx, 28, 2);
    for (uint32_t slot = 1; slot <= tags && slot < 48; ++slot) {
        const std::size_t at = kPage + slot * 32;
        if (!sameIgnoringCase(untilNul(mdx.substr(at + 4, 11)), tagName))
            continue;
        const std::size_t header = std::size_t(le(mdx, at, 4)) * kPage;
        if (header == 0 || blockBytes < kPage || header + kPage > mdx.size())
            return std::nullopt;
        TagEntries tag;
        tag.keyLength = static_cast<uint16_t>(le(mdx, header + 12, 2));
        tag.expression = std::string(untilNul(mdx.substr(header + 24, 220)));
        TreeWalk walk{mdx, blockBytes, tag.keyLength, le(mdx, header + 18, 2), {}, {}};
        if (walk.itemLength < std::size_t(tag.keyLength) + 4 || !walk.walk(le(mdx, header, 4), 0))
            return std::nullopt;
        tag.entries = std::move(walk.entries);
        return tag;
    }
    return std::nullopt;
}

std::optional<std::vector<RecordKey>> recordKeys(std::string_view table, const TagEntries& tag)
{
    if (table.size() < 32)
        return std::nullopt;
    // The expression: a field name, or UPPER( field ).
    std::string_view field = trimmed(tag.expression);
    bool upper = false;
    if (field.size() > 5 && sameIgnoringCase(field.substr(0, 5), "UPPER")) {
        // Anything but "UPPER ( name )" is taken as a field name as it stands.
        std::string_view rest = trimmed(field.substr(5));
        if (rest.size() >= 2 && rest.front() == '(' && rest.back() == ')') {
            field = trimmed(rest.substr(1, rest.size() - 2));
            upper = true;
        }
    }

    const uint32_t count = le(table, 4, 4);
    const std::size_t headerLength = le(table, 8, 2);
    const std::size_t recordLength = le(table, 10, 2);
    std::size_t offset = 1;
    std::optional<std::pair<std::size_t, std::size_t>> column; // offset, width
    for (std::size_t at = 32; at + 32 <= headerLength && at < table.size() && table[at] != '\x0D'; at += 32) {
        if (at + 32 > table.size())
            return std::nullopt;
        const std::size_t width = static_cast<unsigned char>(table[at + 16]);
        if (!column && !field.empty() && sameIgnoringCase(untilNul(table.substr(at, 11)), field))
            column = std::make_pair(offset, width);
        offset += width;
    }
    if (!column || recordLength == 0 || headerLength + std::size_t(count) * recordLength > table.size())
        return std::nullopt;

    std::vector<RecordKey> keys(std::size_t(count) + 1);
    for (uint32_t r = 1; r <= count; ++r) {
        const std::string_view record = table.substr(headerLength + (r - 1) * recordLength, recordLength);
        std::string key(record.substr(column->first, column->second).substr(0, tag.keyLength));
        if (upper)
            for (char& c : key)
                if (c >= 'a' && c <= 'z')
                    c = upperAscii(c);
        key.resize(tag.keyLength, ' ');
        keys[r] = {std::move(key), record[0] == '*'};
    }
    return keys;
}

std::string entriesDisagree(const TagEntries& tag, const std::vector<RecordKey>& records)
{
    std::set<uint32_t> listed;
    const std::string* previous = nullptr;
    for (const IndexEntry& e : tag.entries) {
        const std::string which = "record " + std::to_string(e.record);
        if (e.record == 0 || e.record >= records.size())
            return which + " is listed but not in the table";
        if (records[e.record].deleted)
            return which + " is deleted but still listed";
        if (!listed.insert(e.record).second)
            return which + " is listed twice";
        if (e.key != records[e.record].key)
            return which + " is listed with the key [" + printable(e.key) + "] instead of [" +
                   printable(records[e.record].key) + "]";
        if (previous && e.key < *previous)
            return which + " is listed out of key order";
        previous = &e.key;
    }
    for (std::size_t r = 1; r < records.size(); ++r)
        if (!records[r].deleted && !listed.count(static_cast<uint32_t>(r)))
            return "record " + std::to_string(r) + " is not listed";
    return {};
}

} // namespace quorvane::fuzz
