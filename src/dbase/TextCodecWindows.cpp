#include "dbase/TextCodec.h"

#include "text/Utf16.h"

#include <cstdlib>
#include <cstring>
#include <windows.h>

namespace quorvane {

namespace {

// Windows numbers its code pages: "CP850" is 850, and the one named code
// page of the table, the Macintosh's, is 10000.
UINT codePageNumber(const char* name)
{
    if (std::strcmp(name, "MACINTOSH") == 0)
        return 10000;
    return static_cast<UINT>(std::strtoul(name + 2, nullptr, 10));
}

} // namespace

// Windows puts its own stand-in (a question mark or U+FFFD) for a byte the
// code page does not map.
std::string TextCodec::decodeFromCodePage(std::string_view bytes) const
{
    const UINT codePage = codePageNumber(codePage_);
    if (bytes.empty())
        return {};
    if (!IsValidCodePage(codePage))
        return asciiOnly(bytes);
    const int length = static_cast<int>(bytes.size());
    const int units = MultiByteToWideChar(codePage, 0, bytes.data(), length, nullptr, 0);
    if (units <= 0)
        return asciiOnly(bytes);
    std::u16string wide(static_cast<std::size_t>(units), u'\0');
    MultiByteToWideChar(codePage, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(wide.data()), units);
    return utf8FromUtf16(wide);
}

} // namespace quorvane
