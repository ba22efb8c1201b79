#include "dbase/IndexReplacement.h"

#include "dbase/DbfFile.h"
#include "dbase/FileAccess.h"

namespace quorvane {

IndexReplacement::IndexReplacement(const DbfFile& table, const std::string& indexPath, const MdxTag& definition)
    : indexPath_(indexPath), folder_(std::make_unique<IndexFolder>(indexPath))
{
    fd_ = folder_->createFresh();
    try {
        // The replaced index's access before any key is written. On failure
        // the descriptor is closed: nothing owns it yet.
        try {
            folder_->protectLikeIndex(fd_, table.fd());
        } catch (...) {
            FileAccess::close(fd_);
            throw;
        }
        // The whole file is synced before it replaces the old one, so its
        // single writes need not wait for the disk.
        std::string tableName = FileAccess::fileName(FileAccess::withoutExtension(table.path()));
        fresh_ = MdxFile::createThrough(fd_, folder_->freshPath(), tableName, definition.name, definition.expression,
                                        definition.keyLength, table.languageDriver(), MdxDurability::ProcessCrash);
        tag_ = *fresh_->findTag(definition.name);
    } catch (...) {
        folder_->dropFresh();
        throw;
    }
}

IndexReplacement::~IndexReplacement()
{
    if (!placed_)
        folder_->dropFresh();
}

void IndexReplacement::putInPlace()
{
    fresh_->sync();
    folder_->replaceIndexWith(fd_);
    placed_ = true;
}

} // namespace quorvane
