#include "dbase/DbfFile.h"

#include "dbase/FileAccess.h"
#include "dbase/LittleEndian.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"
#include "errors/Quoted.h"

#include "text/AsciiCase.h"
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace quorvane {
namespace {

// Table header: the first 32 bytes of the file.
constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kVersionAt = 0;
constexpr std::size_t kUpdatedAt = 1; // YY MM DD of the last change
constexpr std::size_t kRecordCountAt = 4; // 32 bits
constexpr std::size_t kHeaderLengthAt = 8; // 16 bits: header, descriptors and their end mark
constexpr std::size_t kRecordLengthAt = 10; // 16 bits: the deletion flag and every field
constexpr std::size_t kProductionIndexAt = 28; // not 0: a production index (.mdx) belongs to the table
constexpr std::size_t kLanguageDriverAt = 29; // the code page of the texts
// A change's date and its new count lie side by side and are written as one.
static_assert(kRecordCountAt == kUpdatedAt + 3);

// Field descriptors: 32 bytes each after the header, ended by kDescriptorEnd.
constexpr std::size_t kDescriptorSize = 32;
constexpr std::size_t kFieldNameBytes = 11; // NUL-padded
constexpr std::size_t kFieldNameLongest = 10; // the last byte stays NUL
constexpr std::size_t kFieldTypeAt = 11;
constexpr std::size_t kFieldLengthAt = 16;
constexpr std::size_t kFieldDecimalsAt = 17;
constexpr char kDescriptorEnd = 0x0D;

constexpr uint8_t kNewTableVersion = 0x03; // dBase IV table without memo file
constexpr char kEndOfFile = 0x1A;

// Every record starts with its deletion flag.
constexpr char kLiveFlag = ' ';
constexpr char kDeletedFlag = '*';

// dBase keeps a table within 2 GB: a header claiming more rows than that
// holds is no table of this kind, however much memory the machine has. The records are held
// in memory, so this is also the bound on what opening one may take.
constexpr uint64_t kLargestTable = uint64_t(1) << 31;

// Counted records are read this many bytes at a time, each part checked
// before the next is read: a damaged table is refused at its first bad
// record, not after every record has been read into memory.
constexpr std::size_t kReadingBytes = std::size_t(1) << 20;

// First header bytes of the dBase family (III, IV, 5, 7, FoxPro, with and
// without memo files). Anything else is not a table.
bool knownVersion(uint8_t v)
{
    static constexpr uint8_t known[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32, 0x43,
                                        0x63, 0x7B, 0x83, 0x8B, 0x8E, 0xCB, 0xE5, 0xF5, 0xFB};
    return std::find(std::begin(known), std::end(known), v) != std::end(known);
}

// The records a header counts end within a file of `size` bytes.
bool countFits(const unsigned char* header, uint64_t size)
{
    uint64_t end = readLe16(header + kHeaderLengthAt) +
                   uint64_t(readLe32(header + kRecordCountAt)) * readLe16(header + kRecordLengthAt);
    return end <= size;
}

// dBase keeps the date of the last change as YY MM DD, YY counted from 1900.
void putToday(unsigned char* p)
{
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    p[0] = static_cast<unsigned char>(tm.tm_year % 256);
    p[1] = static_cast<unsigned char>(tm.tm_mon + 1);
    p[2] = static_cast<unsigned char>(tm.tm_mday);
}

} // namespace

DbfFile::DbfFile(std::string path, bool writable) : path_(std::move(path)), writable_(writable)
{
    const FileAccess::Opened opened = FileAccess::openRegular(path_, writable);
    if (opened.error == ENOENT || opened.error == ENOTDIR)
        throw GeneralError({.kind = ErrorKind::NotFound, .file = path_});
    // A folder, a FIFO, a device or a socket is no table, whatever its name.
    if (opened.notAFile)
        cannotOpen();
    // The reason (a read-only file for a writer, above all) is what the
    // user needs to mend it.
    if (opened.fd < 0)
        cannotOpen(opened.error);
    fd_ = opened.fd;
    try {
        readHeader();
    } catch (...) {
        FileAccess::close(fd_);
        fd_ = -1;
        throw;
    }
}

DbfFile::~DbfFile()
{
    if (fd_ >= 0)
        FileAccess::close(fd_);
}

void DbfFile::damaged(const std::string& what) const
{
    throw DatabaseError({.kind = ErrorKind::DamagedTable, .file = path_, .detail = what});
}

void DbfFile::cannotOpen(int error) const
{
    throw GeneralError({.kind = ErrorKind::Io, .file = path_, .step = FileStep::OpenTable, .systemError = error});
}

void DbfFile::writeFailed(const char* what, int error) const
{
    throw DatabaseError(
        {.kind = ErrorKind::Io, .file = path_, .step = FileStep::WriteTable, .systemError = error, .name = what});
}

uint64_t DbfFile::fileSize() const
{
    const std::optional<uint64_t> size = FileAccess::size(fd_);
    if (!size)
        damaged("its size cannot be read");
    return *size;
}

void DbfFile::preadAll(void* data, std::size_t size, uint64_t offset) const
{
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        long long got = FileAccess::readAt(fd_, out, size, offset);
        if (got <= 0)
            damaged(got == 0 ? "it ends too early" : std::string("reading failed (") + std::strerror(errno) + ")");
        out += got;
        size -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
}

void DbfFile::pwriteAll(const void* data, std::size_t size, uint64_t offset, const char* what)
{
    if (!writable_)
        throw DatabaseError({.kind = ErrorKind::ReadOnly, .file = path_, .step = FileStep::WriteTable});
    if (int error = FileAccess::writeAllAt(fd_, data, size, offset); error != 0)
        writeFailed(what, error);
}

void DbfFile::readHeader()
{
    uint64_t size = fileSize();
    if (size == 0)
        throw DatabaseError(ErrorKind::NotATable);
    unsigned char version = 0;
    preadAll(&version, 1, kVersionAt);
    if (!knownVersion(version))
        throw DatabaseError(ErrorKind::NotATable);
    if (size < kHeaderSize)
        damaged("the header is cut short");
    unsigned char h[kHeaderSize] = {};
    size = readSteadyHeader(h);
    headerLength_ = readLe16(h + kHeaderLengthAt);
    recordLength_ = readLe16(h + kRecordLengthAt);
    recordCount_ = readLe32(h + kRecordCountAt);
    productionIndex_ = h[kProductionIndexAt] != 0;
    languageDriver_ = h[kLanguageDriverAt];
    if (headerLength_ < kHeaderSize + 1 || headerLength_ > size)
        damaged("the header length disagrees with the file");
    readFieldDescriptors(headerLength_, size);
    checkSize(size);
}

// The header and the file's size as one moment holds them. Opening reads
// them before it may take the table lock, while another process may be
// appending. An append makes the file longer before it counts the new
// record, so the header is read first: the count it holds is never newer
// than the size read after it. A count that still runs past the end is read
// again until two readings agree, so that a header caught while it was
// being written is not taken for damage.
uint64_t DbfFile::readSteadyHeader(unsigned char* header) const
{
    constexpr int kReadings = 5;
    preadAll(header, kHeaderSize, 0);
    uint64_t size = fileSize();
    for (int reading = 1; reading < kReadings && !countFits(header, size); ++reading) {
        unsigned char again[kHeaderSize];
        preadAll(again, kHeaderSize, 0);
        uint64_t sizeAgain = fileSize();
        bool steady = sizeAgain == size && std::memcmp(again, header, kHeaderSize) == 0;
        std::memcpy(header, again, kHeaderSize);
        size = sizeAgain;
        if (steady)
            break;
    }
    return size;
}

void DbfFile::readFieldDescriptors(uint16_t headerLength, uint64_t)
{
    std::string block(headerLength - kHeaderSize, '\0');
    preadAll(block.data(), block.size(), kHeaderSize);
    fields_.clear();
    std::size_t offset = 1;
    std::size_t at = 0;
    for (; at + kDescriptorSize <= block.size() && block[at] != kDescriptorEnd; at += kDescriptorSize) {
        const auto* d = reinterpret_cast<const unsigned char*>(block.data() + at);
        DbfField f;
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), kFieldNameBytes));
        f.type = static_cast<char>(d[kFieldTypeAt]);
        f.length = d[kFieldLengthAt];
        f.decimals = d[kFieldDecimalsAt];
        f.offset = offset;
        if (f.length == 0)
            damaged("the column " + quoted(f.name) + " has no width");
        offset += f.length;
        fields_.push_back(std::move(f));
    }
    if (at >= block.size() || block[at] != kDescriptorEnd)
        damaged("the column list is not terminated");
    if (fields_.empty())
        damaged("it declares no columns");
    if (offset != recordLength_)
        damaged("the record length disagrees with its columns");
}

void DbfFile::checkSize(uint64_t size) const
{
    uint64_t end = headerLength_ + uint64_t(recordCount_) * recordLength_;
    if (end > size)
        damaged("its record count runs past the end of the file");
    if (!holds(recordCount_))
        tooLarge();
}

// Whether a table of this kind holds that many records.
bool DbfFile::holds(uint64_t records) const { return headerLength_ + records * recordLength_ <= kLargestTable; }

void DbfFile::tooLarge() const
{
    throw DatabaseError({.kind = ErrorKind::TooLarge,
                         .file = path_,
                         .detail = "it is " + std::to_string(fileSize()) + " bytes long and its header claims " +
                                   std::to_string(recordCount_) + " rows"});
}

void DbfFile::reloadHeader()
{
    unsigned char h[kHeaderSize];
    uint64_t size = readSteadyHeader(h);
    if (readLe16(h + kHeaderLengthAt) != headerLength_ || readLe16(h + kRecordLengthAt) != recordLength_)
        damaged("its header changed while it was open");
    recordCount_ = readLe32(h + kRecordCountAt);
    productionIndex_ = h[kProductionIndexAt] != 0;
    checkSize(size);
}

uint32_t DbfFile::wholeRecordsPastCount() const
{
    uint64_t end = recordOffset(recordCount_ + 1);
    uint64_t size = fileSize();
    uint64_t whole = size > end ? (size - end) / recordLength_ : 0;
    return static_cast<uint32_t>(std::min<uint64_t>(whole, UINT32_MAX - recordCount_));
}

std::string DbfFile::readRecordsPastCount(uint32_t records) const
{
    if (records > wholeRecordsPastCount())
        damaged("record " + std::to_string(uint64_t(recordCount_) + records) + " does not exist");
    if (!holds(uint64_t(recordCount_) + records))
        tooLarge();
    return readRecords(recordCount_ + 1, records, 0, false);
}

void DbfFile::adoptRecords(uint32_t count)
{
    if (count <= recordCount_)
        return;
    if (count - recordCount_ > wholeRecordsPastCount())
        damaged("record " + std::to_string(count) + " does not exist");
    writeCount(count);
    recordCount_ = count;
}

void DbfFile::checkUncountedTail(uint32_t counted) const
{
    uint32_t past = wholeRecordsPastCount() - (counted - recordCount_);
    if (past > 1)
        throw DatabaseError({.kind = ErrorKind::DamagedTable,
                             .file = path_,
                             .problem = Problem::UnlistedPastCount,
                             .number = counted,
                             .limit = past});
}

int DbfFile::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::string& f = fields_[i].name;
        if (sameIgnoringAsciiCase(f, name))
            return static_cast<int>(i);
    }
    return -1;
}

uint64_t DbfFile::recordOffset(uint32_t recno) const { return headerLength_ + uint64_t(recno - 1) * recordLength_; }

std::string DbfFile::readAllRecords(std::size_t spareRecords) const { return readRecordsFrom(1, spareRecords); }

std::string DbfFile::readRecordsFrom(uint32_t first, std::size_t spareRecords) const
{
    if (first > recordCount_)
        return {};
    return readRecords(first, recordCount_ - first + 1, spareRecords, true);
}

// The room is reserved at once but filled a part at a time, so that memory
// is only taken for what has been read and checked.
std::string DbfFile::readRecords(uint32_t first, uint32_t records, std::size_t spareRecords, bool counted) const
{
    std::string out;
    out.reserve((std::size_t(records) + spareRecords) * recordLength_);
    const uint32_t perPart = static_cast<uint32_t>(std::max<std::size_t>(1, kReadingBytes / recordLength_));
    for (uint32_t done = 0; done < records;) {
        const uint32_t part = std::min(perPart, records - done);
        const std::size_t at = out.size();
        out.resize(at + std::size_t(part) * recordLength_);
        preadAll(out.data() + at, out.size() - at, recordOffset(first + done));
        if (counted)
            checkDeletionFlags(std::string_view(out).substr(at), first + done);
        done += part;
    }
    return out;
}

bool DbfFile::hasDeletionFlag(std::string_view record)
{
    return !record.empty() && (record[0] == kLiveFlag || record[0] == kDeletedFlag);
}

// A counted record without a deletion flag is no record: the table is
// damaged there, and is refused rather than shown with rows made of it.
void DbfFile::checkDeletionFlags(std::string_view records, uint32_t firstRecno) const
{
    for (std::size_t at = 0; at < records.size(); at += recordLength_)
        if (!hasDeletionFlag(records.substr(at, recordLength_)))
            throw DatabaseError({.kind = ErrorKind::DamagedTable,
                                 .file = path_,
                                 .problem = Problem::RecordWithoutDeletionFlag,
                                 .number = firstRecno + static_cast<int64_t>(at / recordLength_)});
}

std::string DbfFile::readRecord(uint32_t recno) const
{
    if (recno == 0 || recno > recordCount_)
        damaged("record " + std::to_string(recno) + " does not exist");
    std::string out(recordLength_, '\0');
    preadAll(out.data(), out.size(), recordOffset(recno));
    checkDeletionFlags(out, recno);
    return out;
}

void DbfFile::writeRecord(uint32_t recno, std::string_view bytes)
{
    if (recno == 0 || recno > recordCount_ || bytes.size() != recordLength_)
        damaged("record " + std::to_string(recno) + " cannot be written");
    pwriteAll(bytes.data(), bytes.size(), recordOffset(recno), "a record");
}

uint32_t DbfFile::appendRecord(std::string_view bytes)
{
    if (bytes.size() != recordLength_)
        damaged("a record of the wrong length was to be added");
    reloadHeader();
    uint32_t recno = recordCount_ + 1;
    // A row more than a table holds would make it one that no opening takes.
    if (!holds(recno))
        tooLarge();
    std::string data(bytes);
    data.push_back(kEndOfFile);
    try {
        pwriteAll(data.data(), data.size(), recordOffset(recno), "a record");
        flush("a record");
        writeCount(recno);
    } catch (const DatabaseError&) {
        // A full disk or a failing write: the record is not counted, and
        // what got written of it goes too, so the file is as it was.
        takeBackAppends(recno - 1);
        throw;
    }
    recordCount_ = recno;
    return recno;
}

void DbfFile::takeBackAppends(uint32_t count) noexcept
{
    try {
        reloadHeader();
        if (recordCount_ > count)
            writeCount(count);
        recordCount_ = count;
        if (fileSize() > recordOffset(count + 1) + 1)
            cutAfterCounted();
        flush("the header");
    } catch (...) {
        // Left as a crash would leave it: an uncounted tail, or a counted
        // record the index lacks, both of which the next opening mends.
    }
}

// Without it the kernel may write the header's block before the record's,
// and a power cut in between would count a record that is not there.
void DbfFile::flush(const char* what)
{
    if (int error = FileAccess::syncData(fd_); error != 0)
        writeFailed(what, error);
}

void DbfFile::dropUnfinishedAppend()
{
    reloadHeader();
    uint64_t end = recordOffset(recordCount_ + 1);
    if (fileSize() <= end + 1)
        return;
    checkUncountedTail(recordCount_);
    cutAfterCounted();
}

// Ends the file with the end-of-file mark right after the counted records.
void DbfFile::cutAfterCounted()
{
    const uint64_t end = recordOffset(recordCount_ + 1);
    pwriteAll(&kEndOfFile, 1, end, "the end-of-file mark");
    if (int error = FileAccess::truncate(fd_, end + 1); error != 0)
        throw DatabaseError(
            {.kind = ErrorKind::Io, .file = path_, .step = FileStep::ShortenTable, .systemError = error});
}

void DbfFile::writeCount(uint32_t count)
{
    unsigned char h[kRecordCountAt + 4 - kUpdatedAt];
    putToday(h);
    writeLe32(h + (kRecordCountAt - kUpdatedAt), count);
    pwriteAll(h, sizeof h, kUpdatedAt, "the header");
}

void DbfFile::markDeleted(uint32_t recno)
{
    if (recno == 0 || recno > recordCount_)
        damaged("record " + std::to_string(recno) + " does not exist");
    pwriteAll(&kDeletedFlag, 1, recordOffset(recno), "a deletion mark");
}

void DbfFile::dropProductionIndexFlag()
{
    unsigned char zero = 0;
    pwriteAll(&zero, 1, kProductionIndexAt, "the header");
    productionIndex_ = false;
}

void DbfFile::create(const std::string& path, const std::vector<DbfField>& fields, uint8_t languageDriver,
                     bool productionIndex)
{
    std::size_t headerLength = kHeaderSize + fields.size() * kDescriptorSize + 1;
    std::size_t recordLength = 1;
    std::string image(headerLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(image.data());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = h + kHeaderSize + i * kDescriptorSize;
        std::memcpy(d, fields[i].name.data(), std::min(fields[i].name.size(), kFieldNameLongest));
        d[kFieldTypeAt] = static_cast<unsigned char>(fields[i].type);
        d[kFieldLengthAt] = fields[i].length;
        d[kFieldDecimalsAt] = fields[i].decimals;
        recordLength += fields[i].length;
    }
    h[kVersionAt] = kNewTableVersion;
    putToday(h + kUpdatedAt);
    writeLe16(h + kHeaderLengthAt, static_cast<uint16_t>(headerLength));
    writeLe16(h + kRecordLengthAt, static_cast<uint16_t>(recordLength));
    h[kProductionIndexAt] = productionIndex ? 1 : 0;
    h[kLanguageDriverAt] = languageDriver;
    image[headerLength - 1] = kDescriptorEnd;
    image.push_back(kEndOfFile);

    // Saved connections hold passwords, even protected: the owner only.
    int fd = FileAccess::createExclusive(path);
    if (fd < 0)
        throw GeneralError({.kind = ErrorKind::Io, .file = path, .step = FileStep::CreateTable, .systemError = errno});
    // Its data and its size on the disk before anything names it.
    bool ok = FileAccess::writeAllAt(fd, image.data(), image.size(), 0) == 0;
    ok = FileAccess::syncData(fd) == 0 && ok;
    FileAccess::close(fd);
    if (!ok)
        throw GeneralError({.kind = ErrorKind::Io, .file = path, .step = FileStep::WriteNewTable});
}

} // namespace quorvane
