#pragma once

#include "dbase/LittleEndian.h"

#include <cstring>
#include <string_view>

// Key comparison shared by the index classes.
namespace quorvane::mdx {

// Keys sort by their raw bytes, as dBase does for character tags: no
// collation, so "Sede" < "Sede dell'ufficio" < "prod".
inline int compareKeys(std::string_view a, std::string_view b)
{
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    int c = n == 0 ? 0 : std::memcmp(a.data(), b.data(), n);
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

} // namespace quorvane::mdx
