#include "MdxTableBytes.h"

#include "Fixtures.h"
#include "RawTable.h"

namespace quorvane::test {

void put16(std::string& s, std::size_t at, uint16_t v)
{
    s[at] = static_cast<char>(v);
    s[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& s, std::size_t at, uint32_t v)
{
    for (std::size_t i = 0; i < 4; ++i)
        s[at + i] = static_cast<char>(v >> (8 * i));
}

uint32_t get32(const std::string& s, std::size_t at)
{
    uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i)
        v |= uint32_t(static_cast<unsigned char>(s[at + i])) << (8 * i);
    return v;
}

std::string rtrim(std::string s)
{
    while (!s.empty() && s.back() == ' ')
        s.pop_back();
    return s;
}

std::string padded(const std::string& s, std::size_t width)
{
    std::string out = s.substr(0, width);
    out.resize(width, ' ');
    return out;
}

std::string keyFor(const std::string& text) { return padded(text, kDescrWidth); }

std::string descrAndHost(const std::string& line)
{
    std::size_t second = line.find('|', line.find('|') + 1);
    return line.substr(0, second);
}

std::vector<Row> readRows(const std::string& path)
{
    TableLayout t = layoutOf(path);
    std::string all = readFile(path);
    std::vector<Row> rows;
    for (uint32_t i = 0; i < t.count; ++i) {
        std::string rec = all.substr(t.headerLength + i * t.recordLength, t.recordLength);
        Column d = t.columns.at("DESCR"), h = t.columns.at("HOST");
        rows.push_back({rec[0] == '*', rec.substr(d.offset, d.width), rtrim(rec.substr(h.offset, h.width))});
    }
    return rows;
}

std::vector<std::string> liveRowsIn(const std::vector<uint32_t>& recnos, const std::vector<Row>& rows)
{
    std::vector<std::string> out;
    for (uint32_t r : recnos) {
        const Row& row = rows.at(r - 1);
        if (!row.deleted)
            out.push_back(rtrim(row.descr) + "|" + row.host);
    }
    return out;
}

void expectCountersAgree(const std::string& path)
{
    std::string index = readFile(path);
    uint32_t pages = get32(index, 32);
    EXPECT_EQ(index.size(), std::size_t(pages) * kPage);
    EXPECT_EQ(get32(index, kTagHeader + 4), pages - 4);
}

} // namespace quorvane::test
