#include "connections/Secret.h"

#include "connections/Wipe.h"

#include <utility>

namespace quorvane {

Secret::Secret(std::string&& clear) : text_(std::move(clear)) { wipe(clear); }

Secret::~Secret() { wipe(text_); }

Secret::Secret(Secret&& other) noexcept : text_(std::move(other.text_)) { wipe(other.text_); }

Secret& Secret::operator=(Secret&& other) noexcept
{
    if (this != &other) {
        wipe(text_);
        text_ = std::move(other.text_);
        wipe(other.text_);
    }
    return *this;
}

void Secret::push_back(char c)
{
    if (text_.size() == text_.capacity()) {
        std::string larger;
        larger.reserve(text_.capacity() * 2 + 16);
        larger = text_;
        wipe(text_);
        text_.swap(larger);
    }
    text_.push_back(c);
}

void Secret::clear() { wipe(text_); }

} // namespace quorvane
