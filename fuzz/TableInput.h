#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::fuzz {

// One input of fuzz_table:
//   byte 0     choices: bit 0 write list.mdx, bit 1 open for reading only,
//              bits 2-3 how the looked-up description is written (exactly,
//              "text*", "*text", "*text*"), bits 4-7 which rows are looked
//              up, edited and removed, and (bits 6-7) how many rounds of
//              changes are made
//   bytes 1-2  length of list.srv, little-endian (cut to what follows)
//   then       list.srv, then list.mdx (the rest)
struct TableInput {
    bool withIndex = true;
    bool readOnly = false;
    unsigned lookupForm = 0; // 0-3
    unsigned rowPick = 0; // 0-15
    std::string table;
    std::string index;

    static TableInput parse(std::string_view bytes);
    std::string encode() const;
};

} // namespace quorvane::fuzz
