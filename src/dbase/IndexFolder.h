#pragma once

#include <string>

namespace quorvane {

// The folder that holds a table's index, for the rebuild that writes a new
// index beside the old one and puts it in its place with one rename. Every
// failure throws a DatabaseError of the rebuild.
class IndexFolder {
public:
    explicit IndexFolder(const std::string& indexPath);
    ~IndexFolder();
    IndexFolder(const IndexFolder&) = delete;
    IndexFolder& operator=(const IndexFolder&) = delete;

    std::string freshPath() const { return index_ + ".rebuild"; }

    // A new, empty file beside the index, the owner's only (it is to hold
    // the keys); one a crashed rebuild left there goes first.
    int createFresh() const;
    void dropFresh() const noexcept;
    // Gives the new file the access the old index (else the table, open as
    // `tableFd`) has, before any key is written.
    void protectLikeIndex(int freshFd, int tableFd) const;
    // Puts the file open as `freshFd` in the index's place, provided the
    // fresh name still stands for it, and makes the new name durable. The
    // table closes its own handle of the old index first: a platform may
    // replace only a file nobody holds open.
    void replaceIndexWith(int freshFd) const;

private:
    [[noreturn]] void cannotRebuild(int error) const;

    std::string index_;
    std::string name_;
    std::string fresh_;
    int fd_ = -1; // the folder, where the platform names files relative to it
};

} // namespace quorvane
