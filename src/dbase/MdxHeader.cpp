#include "dbase/MdxHeader.h"

#include "dbase/MdxBytes.h"

#include <algorithm>
#include <cctype>
#include <ctime>

namespace quorvane {
namespace {

// File header (page 0).
constexpr std::size_t kVersionAt = 0;
constexpr std::size_t kCreatedAt = 1;
constexpr std::size_t kTableNameAt = 4;
constexpr std::size_t kTableNameBytes = 16;
constexpr std::size_t kBlockPagesAt = 20;
constexpr std::size_t kBlockBytesAt = 22;
constexpr std::size_t kProductionAt = 24;
constexpr std::size_t kTagSlotsAt = 25;
constexpr std::size_t kTagSlotBytesAt = 26;
constexpr std::size_t kTagsInUseAt = 28;
constexpr std::size_t kLanguageDriverAt = 31;
constexpr std::size_t kPagesInFileAt = 32;
constexpr std::size_t kUpdatedAt = 44;

// Tag table: 48 slots of 32 bytes from byte 512. Slot 0 anchors the tags'
// search threads; tags live in slots 1..47.
constexpr std::size_t kTagTableAt = 512;
constexpr std::size_t kTagSlotBytes = 32;
constexpr std::size_t kTagSlots = 48;
constexpr std::size_t kSlotHeaderPageAt = 0;
constexpr std::size_t kSlotNameAt = 4;
constexpr std::size_t kSlotNameBytes = 11;
constexpr std::size_t kSlotKeyFormatAt = 15;
constexpr std::size_t kSlotThreadGreaterAt = 17;
constexpr std::size_t kSlotMarkAt = 19;
constexpr std::size_t kSlotKeyTypeAt = 20;

// Tag header block.
constexpr std::size_t kRootAt = 0;
constexpr std::size_t kTagPagesAt = 4;
constexpr std::size_t kKeyFormatAt = 8;
constexpr std::size_t kKeyTypeAt = 9;
constexpr std::size_t kKeyLengthAt = 12;
constexpr std::size_t kMaxKeysAt = 14;
constexpr std::size_t kItemLengthAt = 18;
constexpr std::size_t kTagMarkAt = 20;
constexpr std::size_t kUniqueAt = 23;
constexpr std::size_t kExpressionAt = 24;
constexpr std::size_t kTagTrailerMarkAt = 246;

constexpr uint8_t kFormatField = 0x10;
constexpr uint8_t kFormatExpression = 0x00;

// A fresh index: 1024-byte blocks, the tag header in the block at page 4,
// the block at page 6 left unused as dBase leaves it, the root at page 8.
constexpr uint16_t kNewBlockPages = 2;
constexpr uint32_t kNewTagHeaderPage = 4;
constexpr uint32_t kNewRootPage = 8;
constexpr uint32_t kNewPages = 10;

std::string cString(std::string_view bytes)
{
    return std::string(bytes.substr(0, std::min(bytes.find('\0'), bytes.size())));
}

void putDate(std::string& bytes, std::size_t at, const std::tm& date)
{
    bytes[at] = static_cast<char>(date.tm_year % 256);
    bytes[at + 1] = static_cast<char>(date.tm_mon + 1);
    bytes[at + 2] = static_cast<char>(date.tm_mday);
}

std::tm today()
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return tm;
}

bool isFieldName(const std::string& expression)
{
    return !expression.empty() && std::all_of(expression.begin(), expression.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
    });
}

uint16_t itemLengthFor(uint16_t keyLength)
{
    // Keys are padded to a multiple of four bytes, after the 4-byte number.
    return static_cast<uint16_t>(4 + ((keyLength + 3) & ~3));
}

} // namespace

MdxHeader MdxHeader::read(const MdxBlockFile& file)
{
    uint64_t size = file.size();
    if (size < kHeaderPages * kPageBytes)
        file.damaged("the file is cut short: " + std::to_string(size) + " bytes cannot hold its header");
    MdxHeader h;
    h.page0_ = file.read(0, kHeaderPages * kPageBytes);
    h.blockPages_ = readLe16(h.page0_, kBlockPagesAt);
    uint16_t blockBytes = readLe16(h.page0_, kBlockBytesAt);
    if (h.blockPages_ == 0 || blockBytes == 0)
        file.damaged("its block size is zero");
    if (blockBytes != uint32_t(h.blockPages_) * kPageBytes)
        file.damaged("its block size of " + std::to_string(h.blockPages_) + " pages disagrees with " +
                     std::to_string(blockBytes) + " bytes");
    h.pagesInFile_ = readLe32(h.page0_, kPagesInFileAt);
    if (h.pagesInFile_ < kHeaderPages)
        file.damaged("its header counts " + std::to_string(h.pagesInFile_) + " pages, fewer than the header takes");
    if (size < uint64_t(h.pagesInFile_) * kPageBytes)
        file.damaged("the file is cut short: " + std::to_string(size) + " bytes where its header counts " +
                     std::to_string(h.pagesInFile_) + " pages");

    auto slotBytes = static_cast<uint8_t>(h.page0_[kTagSlotBytesAt]);
    auto slots = std::min<std::size_t>(static_cast<uint8_t>(h.page0_[kTagSlotsAt]), kTagSlots);
    uint16_t inUse = readLe16(h.page0_, kTagsInUseAt);
    if (slotBytes != kTagSlotBytes)
        file.damaged("its tag table entries are " + std::to_string(slotBytes) + " bytes long instead of 32");
    if (std::size_t(inUse) + 1 > slots)
        file.damaged("it claims " + std::to_string(inUse) + " tags, more than its tag table holds");
    for (uint32_t slot = 1; slot <= inUse; ++slot)
        h.tags_.push_back(readTag(file, h.page0_, slot, h.blockBytes(), h.pagesInFile_));
    return h;
}

MdxTagInfo MdxHeader::readTag(const MdxBlockFile& file, const std::string& table, uint32_t slot, uint32_t blockBytes,
                              uint32_t pagesInFile)
{
    std::size_t at = kTagTableAt + slot * kTagSlotBytes;
    MdxTagInfo t;
    t.tag.name = cString(std::string_view(table).substr(at + kSlotNameAt, kSlotNameBytes));
    t.tag.headerPage = readLe32(table, at + kSlotHeaderPageAt);
    uint32_t blockPages = blockBytes / kPageBytes;
    if (t.tag.headerPage < kHeaderPages || uint64_t(t.tag.headerPage) + blockPages > pagesInFile)
        file.damaged("the header of tag " + t.tag.name + " lies outside the file");
    t.headerBlock = file.read(uint64_t(t.tag.headerPage) * kPageBytes, blockBytes);
    const std::string& b = t.headerBlock;
    t.root = readLe32(b, kRootAt);
    t.keyFormat = static_cast<uint8_t>(b[kKeyFormatAt]);
    t.tag.keyType = b[kKeyTypeAt];
    t.tag.keyLength = readLe16(b, kKeyLengthAt);
    t.maxKeys = readLe16(b, kMaxKeysAt);
    t.unique = b[kUniqueAt] != 0;
    t.tag.expression = cString(std::string_view(b).substr(kExpressionAt, kMaxExpression + 1));
    t.shape = {blockBytes, t.tag.keyLength, readLe16(b, kItemLengthAt)};
    checkTagShape(file, t);
    return t;
}

void MdxHeader::checkTagShape(const MdxBlockFile& file, const MdxTagInfo& t)
{
    const std::string& name = t.tag.name;
    if (t.shape.keyLength == 0)
        file.damaged("tag " + name + " has keys of no length");
    if (t.shape.itemLength < t.shape.keyLength + 4 || MdxNode::capacity(t.shape) == 0)
        file.damaged("the key length " + std::to_string(t.shape.keyLength) + " of tag " + name +
                     " does not fit a block of " + std::to_string(t.shape.blockBytes) + " bytes");
    if (t.maxKeys == 0 || t.maxKeys > MdxNode::capacity(t.shape))
        file.damaged("tag " + name + " claims " + std::to_string(t.maxKeys) + " keys per block, more than fit in " +
                     std::to_string(t.shape.blockBytes) + " bytes");
}

const MdxTagInfo* MdxHeader::tagAt(uint32_t headerPage) const
{
    for (const auto& t : tags_)
        if (t.tag.headerPage == headerPage)
            return &t;
    return nullptr;
}

MdxWrite MdxHeader::grownBy(uint32_t pages) const
{
    std::string page = page0_.substr(0, kPageBytes);
    writeLe32(page, kPagesInFileAt, pagesInFile_ + pages);
    putDate(page, kUpdatedAt, today());
    return {0, page};
}

MdxWrite MdxHeader::tagHeaderWrite(const MdxTagInfo& tag, uint32_t root, uint32_t pagesAdded)
{
    // The tag header counts the pages after the file header the same way the
    // file header counts them all; dBase keeps both in step as the file grows.
    std::string block = tag.headerBlock;
    writeLe32(block, kRootAt, root);
    writeLe32(block, kTagPagesAt, readLe32(block, kTagPagesAt) + pagesAdded);
    return {uint64_t(tag.tag.headerPage) * kPageBytes, block};
}

std::string MdxHeader::blankIndex(const std::string& tableName, const std::string& tagName,
                                  const std::string& expression, uint16_t keyLength, uint8_t languageDriver)
{
    const std::tm date = today();
    const uint32_t blockBytes = kNewBlockPages * kPageBytes;
    std::string file(kNewPages * kPageBytes, '\0');
    uint8_t format = isFieldName(expression) ? kFormatField : kFormatExpression;
    uint16_t itemLength = itemLengthFor(keyLength);

    file[kVersionAt] = 0x02;
    putDate(file, kCreatedAt, date);
    file.replace(kTableNameAt, std::min(tableName.size(), kTableNameBytes), tableName.substr(0, kTableNameBytes));
    writeLe16(file, kBlockPagesAt, kNewBlockPages);
    writeLe16(file, kBlockBytesAt, static_cast<uint16_t>(blockBytes));
    file[kProductionAt] = 0x01;
    file[kTagSlotsAt] = static_cast<char>(kTagSlots);
    file[kTagSlotBytesAt] = static_cast<char>(kTagSlotBytes);
    writeLe16(file, kTagsInUseAt, 1);
    file[kLanguageDriverAt] = static_cast<char>(languageDriver);
    writeLe32(file, kPagesInFileAt, kNewPages);
    putDate(file, kUpdatedAt, date);

    // Slot 0 points its "greater" thread at the one tag, slot 1.
    file[kTagTableAt + kSlotThreadGreaterAt] = 0x01;
    std::size_t slot = kTagTableAt + kTagSlotBytes;
    writeLe32(file, slot + kSlotHeaderPageAt, kNewTagHeaderPage);
    file.replace(slot + kSlotNameAt, tagName.size(), tagName);
    file[slot + kSlotKeyFormatAt] = static_cast<char>(format);
    file[slot + kSlotMarkAt] = 0x02; // as dBase writes it in every slot in use
    file[slot + kSlotKeyTypeAt] = 'C';

    std::size_t tag = kNewTagHeaderPage * kPageBytes;
    writeLe32(file, tag + kRootAt, kNewRootPage);
    writeLe32(file, tag + kTagPagesAt, kNewPages - kHeaderPages);
    file[tag + kKeyFormatAt] = static_cast<char>(format);
    file[tag + kKeyTypeAt] = 'C';
    writeLe16(file, tag + kKeyLengthAt, keyLength);
    writeLe16(file, tag + kMaxKeysAt, static_cast<uint16_t>(MdxNode::capacity({blockBytes, keyLength, itemLength})));
    writeLe16(file, tag + kItemLengthAt, itemLength);
    file[tag + kTagMarkAt] = 0x02; // dBase writes these two bytes in every
    file[tag + kTagTrailerMarkAt] = 0x01; // tag header; we match its files byte for byte
    file.replace(tag + kExpressionAt, expression.size(), expression);
    // The root leaf at page 8 is all zeros: no keys, and a zero after them.
    return file;
}

} // namespace quorvane
