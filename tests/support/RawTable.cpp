#include "RawTable.h"

#include "Fixtures.h"

#include "dbase/LittleEndian.h"

#include <algorithm>
#include <cctype>
#include <fstream>

namespace quorvane::test {

TableLayout layoutOf(const std::string& tablePath)
{
    const std::string head = readFile(tablePath).substr(0, 4096);
    const auto* bytes = reinterpret_cast<const unsigned char*>(head.data());
    TableLayout t;
    t.count = readLe32(bytes + 4);
    t.headerLength = readLe16(bytes + 8);
    t.recordLength = readLe16(bytes + 10);
    std::size_t offset = 1;
    for (std::size_t at = 32; at + 32 <= head.size() && head[at] != 0x0D; at += 32) {
        std::string name = head.substr(at, 11).c_str();
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
        const std::size_t width = bytes[at + 16];
        t.columns[name] = {offset, width};
        offset += width;
    }
    return t;
}

void writeAt(const std::string& path, std::size_t offset, const std::string& bytes)
{
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(static_cast<std::streamoff>(offset));
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace quorvane::test
