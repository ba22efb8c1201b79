#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// One column as its field descriptor declares it.
struct DbfField {
    std::string name; // as stored (dBase writes upper case)
    char type = 'C'; // 'C' character, 'N' numeric, ...
    uint8_t length = 0; // bytes in the record
    uint8_t decimals = 0;
    std::size_t offset = 0; // from the start of the record (byte 0 is the deletion mark)
};

// A dBase table file (.dbf): header, field descriptors and fixed-length
// records, each with its deletion mark. Records are read and rewritten in
// place and appended at the end; deleted records stay in the file (the file
// is never compacted).
//
// Opening checks the header against the file's size, so a damaged file gives
// a DatabaseError naming it instead of reads past the end, and against what
// a dBase table holds (2 GB), so a huge claim is refused before anything is
// allocated for it. Reading the counted records checks that each starts
// with a deletion flag, and refuses the table at the first that does not.
// Header and size are read as one moment holds them: another process may be
// appending meanwhile.
class DbfFile {
public:
    // Opens for reading and writing, or for reading only. Failures:
    // "Open: file not found: "<path>"." and "Unable to open file "<path>""
    // (followed by the system's reason when the system refused; GeneralError), "Invalid DBF file." and damaged headers
    // (DatabaseError).
    DbfFile(std::string path, bool writable);
    ~DbfFile();
    DbfFile(const DbfFile&) = delete;
    DbfFile& operator=(const DbfFile&) = delete;

    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    bool writable() const { return writable_; }

    const std::vector<DbfField>& fields() const { return fields_; }
    // Index of the field with that name, compared without regard to case; -1 if none.
    int fieldIndex(std::string_view name) const;
    std::size_t recordLength() const { return recordLength_; }
    uint32_t recordCount() const { return recordCount_; }
    uint8_t languageDriver() const { return languageDriver_; }
    bool announcesProductionIndex() const { return productionIndex_; }

    // Re-reads the record count from the header (another process may have
    // appended) and checks it against the file's size.
    void reloadHeader();
    // Whole records that lie in the file after the counted ones: what an
    // append leaves before it counts its record, or rows of a header whose
    // count is damaged.
    uint32_t wholeRecordsPastCount() const;
    // The first `records` of those, as readRecordsFrom answers them.
    std::string readRecordsPastCount(uint32_t records) const;
    // Counts the records up to `count`, which lie in the file already.
    void adoptRecords(uint32_t count);
    // Refuses, as damage, more than one whole record past the first
    // `counted` (the counted ones and those about to be adopted): no
    // unfinished append leaves that. Changes nothing.
    void checkUncountedTail(uint32_t counted) const;
    // All records 1..recordCount() in one read, recordLength() bytes each,
    // in a string with room for `spareRecords` more, so that adding those
    // later does not copy the whole table.
    std::string readAllRecords(std::size_t spareRecords = 0) const;
    // Records first..recordCount() (1-based), for catching up after appends;
    // room for more as above.
    std::string readRecordsFrom(uint32_t first, std::size_t spareRecords = 0) const;
    std::string readRecord(uint32_t recno) const;

    void writeRecord(uint32_t recno, std::string_view bytes);
    // Writes the record after the last one, then the end-of-file mark, then
    // the new count into the header: a crash in between leaves the old count,
    // so a half-written record is never counted. The record reaches the disk
    // before the count, so that holds after a power cut too. Returns its
    // number.
    // When a write fails, the file is cut back as by takeBackAppends.
    uint32_t appendRecord(std::string_view bytes);
    // Takes back the records appended after the first `count`: the header's
    // count, then their bytes. For a change that failed after its record was
    // written (the index could not take its key); never throws, it is only
    // ever called on the way out of another failure.
    void takeBackAppends(uint32_t count) noexcept;
    void markDeleted(uint32_t recno);
    // Cuts the file back to its counted records and the end-of-file mark,
    // when what lies beyond them is what a crash between writing a record
    // and counting it leaves: part of a record, or one whole one. Other
    // dBase readers count records by the file's size and would take it for
    // a row. More than one whole record is no such crash, and cutting it
    // off could lose rows: the table is reported damaged and left as it is.
    // Call only while no one appends, after adopting the records the index
    // lists.
    void dropUnfinishedAppend();
    // Stops announcing a production index (byte 28), so that no reader
    // trusts an index we could not keep up to date.
    void dropProductionIndexFlag();

    // Writes a new, empty table with these columns. Fails if the file exists.
    static void create(const std::string& path, const std::vector<DbfField>& fields, uint8_t languageDriver,
                       bool productionIndex);

    // Whether `record` starts as every record does: with the blank of a live
    // one or the mark of a deleted one.
    static bool hasDeletionFlag(std::string_view record);

    // A blank record (not deleted, every field blanks).
    std::string blankRecord() const { return std::string(recordLength_, ' '); }

    // Throws the error of a table whose records would not fit in memory.
    [[noreturn]] void tooLarge() const;

private:
    // Throws `Damaged table "<path>": <what>.`
    [[noreturn]] void damaged(const std::string& what) const;
    void readHeader();
    uint64_t readSteadyHeader(unsigned char* header) const;
    void readFieldDescriptors(uint16_t headerLength, uint64_t fileSize);
    void checkSize(uint64_t fileSize) const;
    bool holds(uint64_t records) const;
    // Records first..first+records-1; `counted` ones are checked as they
    // are read (checkDeletionFlags).
    std::string readRecords(uint32_t first, uint32_t records, std::size_t spareRecords, bool counted) const;
    void checkDeletionFlags(std::string_view records, uint32_t firstRecno) const;
    void writeCount(uint32_t count);
    void cutAfterCounted();
    void flush(const char* what);
    void pwriteAll(const void* data, std::size_t size, uint64_t offset, const char* what);
    void preadAll(void* data, std::size_t size, uint64_t offset) const;
    // Throws "Unable to open file ..." with the system's reason when it gave
    // one (`error`), none when the file is no regular file.
    [[noreturn]] void cannotOpen(int error = 0) const;
    [[noreturn]] void writeFailed(const char* what, int error) const;
    uint64_t fileSize() const;
    uint64_t recordOffset(uint32_t recno) const;

    std::string path_;
    int fd_ = -1;
    bool writable_ = false;
    std::vector<DbfField> fields_;
    uint16_t headerLength_ = 0;
    std::size_t recordLength_ = 0;
    uint32_t recordCount_ = 0;
    uint8_t languageDriver_ = 0;
    bool productionIndex_ = false;
};

} // namespace quorvane
