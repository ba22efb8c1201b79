#include "dbase/DbfFile.h"

#include "dbase/LittleEndian.h"
#include "dbase/Quoted.h"
#include "errors/DatabaseError.h"
#include "errors/GeneralError.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvane {
namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kDescriptorSize = 32;
constexpr char kDescriptorEnd = 0x0D;
constexpr char kEndOfFile = 0x1A;

// First header bytes of the dBase family (III, IV, 5, 7, FoxPro, with and
// without memo files). Anything else is not a table.
bool knownVersion(uint8_t v)
{
    static constexpr uint8_t known[] = {0x02, 0x03, 0x04, 0x05, 0x07, 0x30, 0x31, 0x32,
                                        0x43, 0x63, 0x7B, 0x83, 0x8B, 0x8E, 0xCB, 0xE5,
                                        0xF5, 0xFB};
    return std::find(std::begin(known), std::end(known), v) != std::end(known);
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
    struct stat st{};
    if (stat(path_.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
        throw GeneralError("Open: file not found: " + quoted(path_) + ".");
    if (S_ISDIR(st.st_mode))
        throw GeneralError("Unable to open file " + quoted(path_));
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer, for
    // ever. For a regular file it changes nothing, and it is cleared below.
    fd_ = ::open(path_.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    // The reason (a read-only file for a writer, above all) is what the
    // user needs to mend it.
    if (fd_ < 0)
        throw GeneralError("Unable to open file " + quoted(path_) + ": " + std::strerror(errno) + ".");
    // A FIFO, a device or a socket is no table, whatever its name.
    struct stat opened{};
    if (fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd_);
        fd_ = -1;
        throw GeneralError("Unable to open file " + quoted(path_));
    }
    int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    try {
        readHeader();
    } catch (...) {
        ::close(fd_);
        fd_ = -1;
        throw;
    }
}

DbfFile::~DbfFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void DbfFile::damaged(const std::string& what) const
{
    throw DatabaseError("Damaged table " + quoted(path_) + ": " + what + ".");
}

uint64_t DbfFile::fileSize() const
{
    struct stat st{};
    if (fstat(fd_, &st) != 0)
        damaged("its size cannot be read");
    return static_cast<uint64_t>(st.st_size);
}

void DbfFile::preadAll(void* data, std::size_t size, uint64_t offset) const
{
    auto* out = static_cast<char*>(data);
    while (size > 0) {
        ssize_t got = ::pread(fd_, out, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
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
        throw DatabaseError("The table " + quoted(path_) + " is open for reading only.");
    const auto* in = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t put = ::pwrite(fd_, in, size, static_cast<off_t>(offset));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            throw DatabaseError(std::string("Writing ") + what + " to " + quoted(path_) +
                                " failed: " + std::strerror(errno) + ".");
        in += put;
        size -= static_cast<std::size_t>(put);
        offset += static_cast<uint64_t>(put);
    }
}

void DbfFile::readHeader()
{
    uint64_t size = fileSize();
    unsigned char h[kHeaderSize] = {};
    if (size == 0)
        throw DatabaseError("Invalid DBF file.");
    preadAll(h, 1, 0);
    if (!knownVersion(h[0]))
        throw DatabaseError("Invalid DBF file.");
    if (size < kHeaderSize)
        damaged("the header is cut short");
    preadAll(h, kHeaderSize, 0);
    headerLength_ = readLe16(h + 8);
    recordLength_ = readLe16(h + 10);
    recordCount_ = readLe32(h + 4);
    productionIndex_ = h[28] != 0;
    languageDriver_ = h[29];
    if (headerLength_ < kHeaderSize + 1 || headerLength_ > size)
        damaged("the header length disagrees with the file");
    readFieldDescriptors(headerLength_, size);
    checkSize(size);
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
        f.name.assign(reinterpret_cast<const char*>(d), strnlen(reinterpret_cast<const char*>(d), 11));
        f.type = static_cast<char>(d[11]);
        f.length = d[16];
        f.decimals = d[17];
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
}

void DbfFile::reloadHeader()
{
    unsigned char h[kHeaderSize];
    preadAll(h, kHeaderSize, 0);
    if (readLe16(h + 8) != headerLength_ || readLe16(h + 10) != recordLength_)
        damaged("its header changed while it was open");
    recordCount_ = readLe32(h + 4);
    productionIndex_ = h[28] != 0;
    checkSize(fileSize());
}

int DbfFile::fieldIndex(std::string_view name) const
{
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const std::string& f = fields_[i].name;
        if (f.size() == name.size() && strncasecmp(f.data(), name.data(), name.size()) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

uint64_t DbfFile::recordOffset(uint32_t recno) const
{
    return headerLength_ + uint64_t(recno - 1) * recordLength_;
}

std::string DbfFile::readAllRecords(std::size_t spareRecords) const { return readRecordsFrom(1, spareRecords); }

std::string DbfFile::readRecordsFrom(uint32_t first, std::size_t spareRecords) const
{
    if (first > recordCount_)
        return {};
    std::size_t records = recordCount_ - first + 1;
    std::string out;
    out.reserve((records + spareRecords) * recordLength_);
    out.resize(records * recordLength_);
    preadAll(out.data(), out.size(), recordOffset(first));
    return out;
}

std::string DbfFile::readRecord(uint32_t recno) const
{
    if (recno == 0 || recno > recordCount_)
        damaged("record " + std::to_string(recno) + " does not exist");
    std::string out(recordLength_, '\0');
    preadAll(out.data(), out.size(), recordOffset(recno));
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
    std::string data(bytes);
    data.push_back(kEndOfFile);
    pwriteAll(data.data(), data.size(), recordOffset(recno), "a record");
    flush("a record");
    writeCount(recno);
    recordCount_ = recno;
    return recno;
}

// Without it the kernel may write the header's block before the record's,
// and a power cut in between would count a record that is not there.
void DbfFile::flush(const char* what)
{
    while (::fdatasync(fd_) != 0) {
        if (errno != EINTR)
            throw DatabaseError(std::string("Writing ") + what + " to " + quoted(path_) + " failed: " +
                                std::strerror(errno) + ".");
    }
}

void DbfFile::dropUncountedTail()
{
    reloadHeader();
    uint64_t end = recordOffset(recordCount_ + 1);
    if (fileSize() <= end + 1)
        return;
    pwriteAll(&kEndOfFile, 1, end, "the end-of-file mark");
    if (::ftruncate(fd_, static_cast<off_t>(end + 1)) != 0)
        throw DatabaseError("Shortening " + quoted(path_) + " failed: " + std::strerror(errno) + ".");
}

void DbfFile::writeCount(uint32_t count)
{
    unsigned char h[7];
    putToday(h);
    writeLe32(h + 3, count);
    pwriteAll(h, sizeof h, 1, "the header");
}

void DbfFile::markDeleted(uint32_t recno)
{
    if (recno == 0 || recno > recordCount_)
        damaged("record " + std::to_string(recno) + " does not exist");
    pwriteAll("*", 1, recordOffset(recno), "a deletion mark");
}

void DbfFile::dropProductionIndexFlag()
{
    unsigned char zero = 0;
    pwriteAll(&zero, 1, 28, "the header");
    productionIndex_ = false;
}

void DbfFile::create(const std::string& path, const std::vector<DbfField>& fields,
                     uint8_t languageDriver, bool productionIndex)
{
    std::size_t headerLength = kHeaderSize + fields.size() * kDescriptorSize + 1;
    std::size_t recordLength = 1;
    std::string image(headerLength, '\0');
    auto* h = reinterpret_cast<unsigned char*>(image.data());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        unsigned char* d = h + kHeaderSize + i * kDescriptorSize;
        std::memcpy(d, fields[i].name.data(), std::min<std::size_t>(fields[i].name.size(), 10));
        d[11] = static_cast<unsigned char>(fields[i].type);
        d[16] = fields[i].length;
        d[17] = fields[i].decimals;
        recordLength += fields[i].length;
    }
    h[0] = 0x03; // dBase IV table without memo file
    putToday(h + 1);
    writeLe16(h + 8, static_cast<uint16_t>(headerLength));
    writeLe16(h + 10, static_cast<uint16_t>(recordLength));
    h[28] = productionIndex ? 1 : 0;
    h[29] = languageDriver;
    image[headerLength - 1] = kDescriptorEnd;
    image.push_back(kEndOfFile);

    // Saved connections hold passwords, even protected: the owner only.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        throw GeneralError("Unable to create file " + quoted(path) + ": " + std::strerror(errno));
    bool ok = ::write(fd, image.data(), image.size()) == static_cast<ssize_t>(image.size());
    ok = ::fsync(fd) == 0 && ok;
    ::close(fd);
    if (!ok)
        throw GeneralError("Unable to write file " + quoted(path));
}

} // namespace quorvane
