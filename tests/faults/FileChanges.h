#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::test {

// One call through which the program changed a file, as FileChanges saw it.
struct FileCall {
    // Open is recorded, never counted as a change.
    enum class Kind { Write, Flush, Rename, Remove, Open };
    Kind kind = Kind::Write;
    std::string path; // the file written, flushed or opened; the old name of a rename
    std::string target; // the new name of a rename
    std::uint64_t offset = 0; // of a write; the mode of an open that creates
    std::size_t size = 0; // of a write; the flags of an open
};

// The test program's own definitions of write, pwrite, pread, fsync, fdatasync,
// rename, renameat, remove, unlink, unlinkat, open and openat (FileChanges.cpp) stand in for the C library's:
// the table code linked into the test calls them instead, so a test can stop
// the program at any of its file changes without any hook in the program.
// Outside the modes below every call goes straight to the kernel.
//
// The state is the process's own, as the calls it watches are: tests that use
// it run in one thread and arm the crash only in a forked child.
class FileChanges {
public:
    // From now on the process kills itself with SIGKILL just before its n-th
    // change (a write, rename or removal; n counts from 1), as a crash would
    // stop it: nothing after that call runs, nothing is cleaned up. For a
    // forked child only.
    static void killBeforeChange(unsigned n);

    // From now on the n-th write (write, pwrite; n counts from 1) fails with
    // `error` (ENOSPC: a full disk) without writing anything, as the kernel
    // fails it; the writes before and after it go through. 0 turns it off.
    static void failWrite(unsigned n, int error);
    // Whether the write armed by failWrite has failed by now.
    static bool writeFailed();

    // Flushes (fsync, fdatasync) return at once without reaching the disk.
    // A killed process leaves its completed writes in the kernel's cache, so
    // for the crashes these tests make flushes change nothing but the time.
    static void skipFlushes(bool skip);

    // Each pread from the start of a file (a header; the read itself passes
    // straight through) is followed by a pause, so that what the process
    // reads next lies far enough apart for another process's writes to fall
    // between them, as they do when it is preempted there.
    static void pauseAfterHeaderReads(std::chrono::microseconds pause);

    // Keeps every call, flushes and opens included, until stopRecording()
    // hands them over.
    static void startRecording();
    static std::vector<FileCall> stopRecording();
};

} // namespace quorvane::test
