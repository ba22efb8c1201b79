#include "jobs/ScratchDatabase.h"

#include <cstdint>
#include <cstdio>
#include <random>

namespace quorvane {
namespace {

constexpr const char* kPrefix = "quorvane_test_restore_";
constexpr std::size_t kRandomDigits = 12;

// FNV-1a over the name's bytes: the same on every machine and every run.
std::string hashOf(const std::string& database)
{
    std::uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : database)
        hash = (hash ^ c) * 1099511628211ull;
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string prefixFor(const std::string& database) { return kPrefix + hashOf(database) + "_"; }

bool lowerHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

} // namespace

std::string scratchNameFor(const std::string& database)
{
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string name = prefixFor(database);
    for (std::size_t n = 0; n < kRandomDigits; ++n)
        name += "0123456789abcdef"[digit(source)];
    return name;
}

bool isScratchNameOf(const std::string& name, const std::string& database)
{
    const std::string prefix = prefixFor(database);
    if (name.size() != prefix.size() + kRandomDigits || name.compare(0, prefix.size(), prefix) != 0)
        return false;
    for (std::size_t at = prefix.size(); at < name.size(); ++at)
        if (!lowerHex(name[at]))
            return false;
    return true;
}

} // namespace quorvane
