#pragma once

namespace quorvane {

// What was being done to a file when an I/O failure struck; with the file and
// the errno it gives the user's text (ErrorText).
enum class FileStep {
    None,
    OpenTable, // "Unable to open file ..."
    CreateTable, // "Unable to create file ...: reason"
    MakeTable, // "Cannot create the table ...: reason."
    WriteNewTable, // "Unable to write file ..."
    WriteFolder, // "Unable to write folder ...: reason"
    WriteTable, // "Writing <part> to ... failed: reason."
    ShortenTable, // "Shortening ... failed: reason."
    LockTable, // "Locking part of the table failed: reason."
    OpenIndex, // "Cannot open the index ...: reason."
    CreateIndex, // "Cannot create the index ...: reason."
    WriteIndex, // "Writing the index ... failed: reason."
    RebuildIndex, // "Cannot rebuild the index ...: reason."
    FindProgram, // "The folder of the program cannot be determined: reason."
    ReadSchedule, // a schedule's unit file or task definition
    WriteSchedule,
    RemoveSchedule,
};

} // namespace quorvane
