#include "dbase/MdxBlockView.h"

#include "dbase/MdxBytes.h"

namespace quorvane {
namespace {

constexpr std::size_t kEntriesAt = 8;
constexpr std::size_t kPointerBytes = 4;

} // namespace

MdxBlockView::MdxBlockView(uint32_t page, std::string_view block, const MdxNodeShape& shape)
    : page_(page), block_(block), shape_(shape), keyCount_(MdxNode::storedKeyCount(block))
{
    // A leaf has no child after its last key: that slot holds zero.
    leaf_ = readLe32(block_, entryAt(keyCount_)) == 0;
}

std::size_t MdxBlockView::entryAt(std::size_t i) const { return kEntriesAt + i * shape_.itemLength; }

uint32_t MdxBlockView::pointer(std::size_t i) const { return readLe32(block_, entryAt(i)); }

std::string_view MdxBlockView::key(std::size_t i) const
{
    return block_.substr(entryAt(i) + kPointerBytes, shape_.keyLength);
}

} // namespace quorvane
