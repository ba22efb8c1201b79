#include "dbase/TextCodec.h"

#include <iconv.h>

#include <cerrno>
#include <memory>

namespace quorvane {

namespace {

struct IconvCloser {
    void operator()(void* descriptor) const { iconv_close(static_cast<iconv_t>(descriptor)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

} // namespace

std::string TextCodec::decodeFromCodePage(std::string_view bytes) const
{
    iconv_t opened = iconv_open("UTF-8", codePage_);
    if (opened == reinterpret_cast<iconv_t>(-1))
        return asciiOnly(bytes);
    IconvHandle descriptor(opened);

    std::string text;
    // glibc's iconv takes a non-const input pointer but does not write through it.
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char buffer[256];
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        std::size_t converted = iconv(opened, &in, &inLeft, &out, &outLeft);
        text.append(buffer, static_cast<std::size_t>(out - buffer));
        if (converted != static_cast<std::size_t>(-1) || errno == E2BIG)
            continue;
        // An unmapped byte (EILSEQ) or a multibyte character cut short at the
        // end (EINVAL): stand in for that one byte and go on after it.
        text += TextCodec::replacementCharacter;
        ++in;
        --inLeft;
        iconv(opened, nullptr, nullptr, nullptr, nullptr);
    }
    return text;
}

} // namespace quorvane
