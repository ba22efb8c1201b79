#pragma once

#include "dbase/MdxBlockFile.h"
#include "dbase/MdxFile.h"
#include "dbase/MdxNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// A tag as its tag table entry and tag header describe it, with what the
// B-tree code needs beyond the public MdxTag.
struct MdxTagInfo {
    MdxTag tag;
    uint8_t keyFormat = 0; // 0x10 a field, 0x00 an expression; +0x08 descending, +0x40 unique
    bool unique = false;
    uint32_t root = 0; // page of the root block
    uint16_t maxKeys = 0; // keys per block before a block is split
    MdxNodeShape shape;
    std::string headerBlock; // the tag header block as read, rewritten when the root moves
};

// The first pages of an index: the file header (block size, pages in the
// file, free list) and the tag table, with each tag's header block.
//
// Reading checks everything later reads rely on: that the header and the tag
// headers lie inside the file, the block size, and that each tag's keys fit a
// block. The B-tree itself is checked by MdxTree.
class MdxHeader {
public:
    static constexpr uint32_t kPageBytes = 512;
    static constexpr uint32_t kHeaderPages = 4; // file header and tag table

    static MdxHeader read(const MdxBlockFile& file);

    uint16_t blockPages() const { return blockPages_; }
    uint32_t blockBytes() const { return blockPages_ * kPageBytes; }
    uint32_t pagesInFile() const { return pagesInFile_; }
    const std::vector<MdxTagInfo>& tags() const { return tags_; }
    // The tag whose header is at that page; nullptr when there is none.
    const MdxTagInfo* tagAt(uint32_t headerPage) const;

    // The header page with `pages` more pages counted and today as the date of
    // the last update.
    MdxWrite grownBy(uint32_t pages) const;
    // The tag's header block pointing at `root`, counting `pagesAdded` more pages.
    static MdxWrite tagHeaderWrite(const MdxTagInfo& tag, uint32_t root, uint32_t pagesAdded);

    // A whole new index holding one empty tag, laid out as dBase IV lays out
    // a fresh production index: header and tag table in pages 0-3, the tag
    // header in the block at page 4, an unused block, the empty root leaf at
    // page 8; 1024-byte blocks.
    static std::string blankIndex(const std::string& tableName, const std::string& tagName,
                                  const std::string& expression, uint16_t keyLength, uint8_t languageDriver);
    // Longest key expression a tag header holds.
    static constexpr std::size_t kMaxExpression = 219;
    static constexpr std::size_t kMaxTagName = 10;

private:
    static MdxTagInfo readTag(const MdxBlockFile& file, const std::string& table, uint32_t slot, uint32_t blockBytes,
                              uint32_t pagesInFile);
    static void checkTagShape(const MdxBlockFile& file, const MdxTagInfo& tag);

    std::string page0_;
    uint16_t blockPages_ = 0;
    uint32_t pagesInFile_ = 0;
    std::vector<MdxTagInfo> tags_;
};

} // namespace quorvane
