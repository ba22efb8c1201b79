#pragma once

#include "dbase/IndexFolder.h"
#include "dbase/MdxFile.h"

#include <memory>
#include <string>

namespace quorvane {

class DbfFile;

// A new index written beside a table's production index and put in its place
// with one rename, so that a crash leaves either index whole, never a part of
// one. The new file is made exclusively, given the table's permissions (and
// the old index's owner, where this process may set it) before any key is
// written, written through the one descriptor that made it, and renamed only
// while its name still stands for that file: nothing can slip another file
// in. Until it takes the old one's place, failing or going out of scope
// removes it.
//
// Runs under the table's lock, as every change of the index does.
class IndexReplacement {
public:
    // Makes the new, empty index beside `indexPath` with the one tag
    // `definition` describes.
    IndexReplacement(const DbfFile& table, const std::string& indexPath, const MdxTag& definition);
    ~IndexReplacement();
    IndexReplacement(const IndexReplacement&) = delete;
    IndexReplacement& operator=(const IndexReplacement&) = delete;

    // The new index, and its tag, for the keys to be inserted.
    MdxFile& index() { return *fresh_; }
    const MdxTag& tag() const { return tag_; }

    // Makes the new index durable and puts it in the old one's place.
    void putInPlace();

private:
    std::string indexPath_;
    std::unique_ptr<IndexFolder> folder_;
    std::unique_ptr<MdxFile> fresh_;
    MdxTag tag_;
    int fd_ = -1; // the new index's descriptor, owned by `fresh_`
    bool placed_ = false;
};

} // namespace quorvane
