#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The bytes of list.srv and list.mdx as the index tests read and change
// them behind the program's back, and what they expect the tag to hold.
namespace quorvane::test {

inline constexpr uint16_t kDescrWidth = 50;
inline constexpr std::size_t kPage = 512;
inline constexpr std::size_t kTagHeader = 4 * kPage; // in every fixture and in what we create

void put16(std::string& s, std::size_t at, uint16_t v);
void put32(std::string& s, std::size_t at, uint32_t v);
uint32_t get32(const std::string& s, std::size_t at);

std::string rtrim(std::string s);
std::string padded(const std::string& s, std::size_t width);
// A description as the tag DESCR keys it.
std::string keyFor(const std::string& text);

// The first two columns of an oracle line or an expected.txt row.
std::string descrAndHost(const std::string& line);

// ---- The rows of list.srv, to check the index against ---------------------

struct Row {
    bool deleted = false;
    std::string descr; // the field's bytes, blank-padded
    std::string host;
};

std::vector<Row> readRows(const std::string& path);

// The live rows in the order of `recnos`, as "descr|host".
std::vector<std::string> liveRowsIn(const std::vector<uint32_t>& recnos, const std::vector<Row>& rows);

// The file is as long as its header says, and the tag header counts the
// pages after the file header, as dBase keeps them.
void expectCountersAgree(const std::string& path);

// Test names from the cases' own names.
template <typename Case>
std::string caseName(const testing::TestParamInfo<Case>& c)
{
    return c.param.name;
}

} // namespace quorvane::test
