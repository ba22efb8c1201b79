#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane {

// The text of the saved-connections table's character fields, for one table.
//
// The program writes UTF-8 whatever the header declares, and an independent
// dBase implementation stores a program's UTF-8 bytes unchanged too; older
// tables hold text in the code page of their language driver (header byte 29).
// Reading therefore takes UTF-8 as it is and decodes anything else from the
// driver's code page.
class TextCodec {
public:
    explicit TextCodec(std::uint8_t languageDriver);

    // The field's text as UTF-8, without the trailing blanks that pad it
    // (leading blanks stay). Never throws: a byte the code page cannot map
    // becomes U+FFFD.
    std::string decode(std::string_view fieldBytes) const;
    // The same text without a copy when the field holds UTF-8 already (as
    // every field this program wrote does): a view into `fieldBytes`, or
    // into `storage` when the text had to be decoded.
    std::string_view decode(std::string_view fieldBytes, std::string& storage) const;

    // The bytes to store in a column `width` bytes wide: the UTF-8 text padded
    // with blanks. Text that is not UTF-8 or does not fit is refused with a
    // DatabaseError naming the column, never cut.
    std::string encode(std::string_view utf8, std::size_t width, std::string_view columnName) const;

    // The name of the code page (as iconv spells it) decode falls back to.
    const char* codePage() const { return codePage_; }

    // What decode reads each byte of a field that is not UTF-8 as, when the
    // code page reads every byte as one character whatever stands beside it
    // (and ASCII as itself); none for the code pages that read some
    // characters from two bytes, or join marks to the letter before them.
    std::optional<std::array<char32_t, 256>> byteTable() const;

private:
    static constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD"; // U+FFFD

    // The platform's part (TextCodecPosix.cpp, TextCodecWindows.cpp): the
    // code page's own table, from iconv or from Windows.
    std::string decodeFromCodePage(std::string_view bytes) const;
    static std::string asciiOnly(std::string_view bytes);

    const char* codePage_;
};

} // namespace quorvane
