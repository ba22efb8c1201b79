#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// What the fuzz targets share. Deliberately independent of the code under
// test: a property checked with the same helper it exercises proves nothing.
namespace quorvane::fuzz {

// Reports a broken property and aborts, which libFuzzer records as a finding
// (with the input saved as crash-<sha1>).
[[noreturn]] void fail(const std::string& what);

// A broken property that is known and whose fix is pending with the code's
// owner (listed in fuzz/known-open, docs/fuzzing.md) is let pass when its id
// is named in QUORVANE_FUZZ_KNOWN_OPEN (ids separated by commas or blanks);
// any other broken property fails the run as fail() does. The check stays in
// place, so taking the id off the list makes it strict again.
void failUnlessKnownOpen(std::string_view id, const std::string& what);

// The input as bytes.
std::string_view bytesOf(const uint8_t* data, std::size_t size);

// The first part of `input` is as long as its leading little-endian length of
// `prefixBytes` bytes says (cut to what there is); the second part is the rest.
struct TwoParts {
    std::string_view first;
    std::string_view second;
};
TwoParts splitByLengthPrefix(std::string_view input, std::size_t prefixBytes);

// Well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isUtf8(std::string_view text);

// UTF-8 (well-formed) to UTF-16; fails the run when it is not UTF-8.
std::u16string utf16FromUtf8(std::string_view text);

// Little-endian byte pairs as UTF-16 code units; an odd last byte is dropped.
std::u16string utf16FromBytes(std::string_view bytes);

// Each byte as the code unit of the same value (Latin-1), and back: a way to
// hand arbitrary bytes through a UTF-16 reader unchanged.
std::u16string widenBytes(std::string_view bytes);
// Fails the run when a code unit is above 0xFF.
std::string narrowToBytes(std::u16string_view text);

// Text for a failure message: printable ASCII as is, the rest as \xNN.
std::string printable(std::string_view bytes);

} // namespace quorvane::fuzz
