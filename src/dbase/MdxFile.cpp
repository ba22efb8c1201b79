#include "dbase/MdxFile.h"

#include "dbase/FileAccess.h"
#include "dbase/MdxBlockFile.h"
#include "dbase/MdxHeader.h"
#include "dbase/MdxTree.h"
#include "errors/DatabaseError.h"

#include "text/AsciiCase.h"
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace quorvane {
namespace {

constexpr uint8_t kDescending = 0x08;
constexpr uint8_t kUniqueKeys = 0x40;
// A split must leave keys on both sides of the separator that moves up.
constexpr uint16_t kFewestKeysToSplit = 3;
// dBase keeps character keys to 100 bytes.
constexpr uint16_t kLongestKey = 100;

// Our writes keep memcmp order, ascending, duplicates allowed; any other kind
// of tag would be corrupted by them.
std::string whyNotUpdatable(const MdxTagInfo& t)
{
    if (t.tag.keyType != 'C')
        return "its keys are not characters";
    if (t.keyFormat & kDescending)
        return "it is descending";
    if (t.unique || (t.keyFormat & kUniqueKeys))
        return "it keeps unique keys";
    if (t.maxKeys < kFewestKeysToSplit)
        return "its blocks hold too few keys";
    return {};
}

std::string tableStem(const std::string& tableFileName)
{
    std::string name = tableFileName.substr(tableFileName.find_last_of('/') + 1);
    return name.substr(0, name.find('.'));
}

std::string upperAscii(const std::string& s) { return inAsciiCapitals(s); }

void checkCreateArguments(const std::string& tagName, const std::string& expression, uint16_t keyLength)
{
    bool nameOk =
        !tagName.empty() && tagName.size() <= MdxHeader::kMaxTagName &&
        std::all_of(tagName.begin(), tagName.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; });
    if (!nameOk)
        throw std::invalid_argument("index tag name must be 1-10 letters, digits or _");
    if (expression.empty() || expression.size() > MdxHeader::kMaxExpression)
        throw std::invalid_argument("index key expression must be 1-219 bytes");
    if (keyLength == 0 || keyLength > kLongestKey)
        throw std::invalid_argument("index key length must be 1-100");
}

// Writes all of `bytes` at the start of `fd`; 0 or the error number.
int writeImage(int fd, const std::string& bytes) { return FileAccess::writeAllAt(fd, bytes.data(), bytes.size(), 0); }

[[noreturn]] void cannotCreate(const std::string& path, int error)
{
    throw DatabaseError({.kind = ErrorKind::Io, .file = path, .step = FileStep::CreateIndex, .systemError = error});
}

} // namespace

struct MdxFile::Impl {
    MdxBlockFile file;
    MdxHeader header;

    Impl(const std::string& path, bool writable, MdxDurability durability)
        : file(path, writable, durability), header(MdxHeader::read(file))
    {
    }
    Impl(const std::string& path, int fd, MdxDurability durability)
        : file(path, fd, durability), header(MdxHeader::read(file))
    {
    }

    // Every operation starts from the header as it is on disk now: another
    // program may have grown the file or moved a root since we last looked.
    const MdxTagInfo& current(const MdxHeader& fresh, const MdxTag& tag) const
    {
        const MdxTagInfo* t = fresh.tagAt(tag.headerPage);
        if (!t || !sameIgnoringAsciiCase(t->tag.name, tag.name))
            throw DatabaseError({.kind = ErrorKind::DamagedIndex, .file = file.path(), .name = tag.name});
        return *t;
    }

    void checkChange(const MdxTagInfo& t, std::string_view key, uint32_t recno) const
    {
        if (key.size() != t.tag.keyLength || recno == 0)
            throw std::invalid_argument("index key of the wrong length, or record number 0");
        if (!file.writable())
            throw DatabaseError({.kind = ErrorKind::ReadOnly, .file = file.path(), .step = FileStep::WriteIndex});
        std::string why = whyNotUpdatable(t);
        if (!why.empty())
            throw DatabaseError({.kind = ErrorKind::NotAllowed,
                                 .file = file.path(),
                                 .detail = why,
                                 .name = t.tag.name,
                                 .problem = Problem::TagNotUpdatable});
    }
};

MdxFile::MdxFile(const std::string& path, bool writable, MdxDurability durability)
    : d(std::make_unique<Impl>(path, writable, durability))
{
}

MdxFile::MdxFile(const std::string& path, int fd, MdxDurability durability)
    : d(std::make_unique<Impl>(path, fd, durability))
{
}

MdxFile::~MdxFile() = default;

const std::string& MdxFile::path() const { return d->file.path(); }

std::optional<MdxTag> MdxFile::findTag(std::string_view name) const
{
    for (const auto& t : d->header.tags())
        if (sameIgnoringAsciiCase(t.tag.name, name))
            return t.tag;
    return std::nullopt;
}

MdxEntries MdxFile::entriesInKeyOrder(const MdxTag& tag) const
{
    MdxHeader fresh = MdxHeader::read(d->file);
    return MdxTree(d->file, fresh, d->current(fresh, tag)).entriesInKeyOrder();
}

bool MdxFile::visitEntries(const MdxTag& tag, const BytePattern& keys, const MdxEntryVisit& visit) const
{
    MdxHeader fresh = MdxHeader::read(d->file);
    const MdxTagInfo& t = d->current(fresh, tag);
    if (keys.length() != t.tag.keyLength)
        throw std::invalid_argument("index keys sought of the wrong length");
    return MdxTree(d->file, fresh, t).visitEntries(keys, visit);
}

void MdxFile::insertKey(const MdxTag& tag, std::string_view key, uint32_t recno)
{
    MdxHeader fresh = MdxHeader::read(d->file);
    const MdxTagInfo& t = d->current(fresh, tag);
    d->checkChange(t, key, recno);
    MdxTree tree(d->file, fresh, t);
    d->file.apply(tree.insert(key, recno));
}

void MdxFile::removeKey(const MdxTag& tag, std::string_view key, uint32_t recno)
{
    MdxHeader fresh = MdxHeader::read(d->file);
    const MdxTagInfo& t = d->current(fresh, tag);
    d->checkChange(t, key, recno);
    MdxTree tree(d->file, fresh, t);
    d->file.apply(tree.remove(key, recno));
}

void MdxFile::replaceKey(const MdxTag& tag, std::string_view oldKey, std::string_view newKey, uint32_t recno)
{
    struct OneChange {
        MdxBlockFile& file;
        explicit OneChange(MdxBlockFile& f) : file(f) { file.beginChange(); }
        ~OneChange() { file.endChange(); }
        OneChange(const OneChange&) = delete;
        OneChange& operator=(const OneChange&) = delete;
    } change(d->file);
    removeKey(tag, oldKey, recno);
    insertKey(tag, newKey, recno);
}

void MdxFile::sync() { d->file.sync(); }

void MdxFile::reload() { d->header = MdxHeader::read(d->file); }

void MdxFile::create(const std::string& path, const std::string& tableFileName, const std::string& tagName,
                     const std::string& expression, uint16_t keyLength, uint8_t languageDriver)
{
    checkCreateArguments(tagName, expression, keyLength);
    // O_EXCL: an index that already exists is never replaced by an empty one.
    // Owner only: it holds the descriptions.
    int fd = FileAccess::createExclusive(path);
    if (fd < 0)
        cannotCreate(path, errno);
    try {
        createThrough(fd, path, tableFileName, tagName, expression, keyLength, languageDriver, MdxDurability::PowerLoss)
            ->sync();
    } catch (...) {
        FileAccess::remove(path);
        throw;
    }
}

std::unique_ptr<MdxFile> MdxFile::createThrough(int fd, const std::string& path, const std::string& tableFileName,
                                                const std::string& tagName, const std::string& expression,
                                                uint16_t keyLength, uint8_t languageDriver, MdxDurability durability)
{
    try {
        checkCreateArguments(tagName, expression, keyLength);
    } catch (...) {
        FileAccess::close(fd);
        throw;
    }
    int error = writeImage(fd, MdxHeader::blankIndex(tableStem(tableFileName), upperAscii(tagName), expression,
                                                     keyLength, languageDriver));
    if (error != 0) {
        FileAccess::close(fd);
        cannotCreate(path, error);
    }
    return std::unique_ptr<MdxFile>(new MdxFile(path, fd, durability));
}

} // namespace quorvane
