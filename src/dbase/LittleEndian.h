#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// dBase files store every number least significant byte first, whatever
// machine wrote them; these read and write such fields in place.
namespace quorvane {

inline uint16_t readLe16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

inline uint32_t readLe32(const unsigned char* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void writeLe16(unsigned char* p, uint16_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void writeLe32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (8 * i));
}

// The same on a block held as bytes, at a byte offset.
inline uint16_t readLe16(std::string_view bytes, std::size_t at)
{
    return readLe16(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

inline uint32_t readLe32(std::string_view bytes, std::size_t at)
{
    return readLe32(reinterpret_cast<const unsigned char*>(bytes.data() + at));
}

inline void writeLe16(std::string& bytes, std::size_t at, uint16_t value)
{
    writeLe16(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
}

inline void writeLe32(std::string& bytes, std::size_t at, uint32_t value)
{
    writeLe32(reinterpret_cast<unsigned char*>(bytes.data() + at), value);
}

} // namespace quorvane
