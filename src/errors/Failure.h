#pragma once

#include "errors/ErrorKind.h"
#include "errors/FileStep.h"
#include "errors/Problem.h"
#include "errors/ServerReport.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane {

// A failure as facts: its kind and what is known about it. The text the user
// reads is made from these in one place (errorText), so that code deciding
// what to do looks at the kind and the facts, never at the text. Facts a
// kind does not use stay empty:
//   file         the table, index, key file or folder concerned
//   step         for Io: what was being done to `file`
//   systemError  for Io: errno (0 when `detail` says why instead)
//   problem      which of its kind's sentences applies (Problem lists the
//                facts each one names)
//   detail       the specific fact in words: what is damaged, why a tag
//                cannot be updated, the description a row changed
//                meanwhile has now
//   name         a name that is no path: a tag, a column, a table's alias,
//                the part of a table that was being written, an operation
//                refused, the description of a saved connection
//   value        a value refused as the user gave it, or the folder a
//                table was to be made in
//   number       a number refused, or the code point of a character
//   limit        the most a column or the server takes
//   files        the files, or the environment variables, looked in, in
//                order
//   reports      for ServerReport and Login: the lines reported, in order
//   table        the alias a table goes by, where a text names the table
//                itself rather than its file
struct Failure {
    ErrorKind kind = ErrorKind::Unavailable;
    std::string file;
    FileStep step = FileStep::None;
    int systemError = 0;
    std::string detail;
    std::string name;
    Problem problem = Problem::None;
    std::string value;
    std::int64_t number = 0;
    std::size_t limit = 0;
    std::vector<std::string> files;
    std::vector<ServerReport> reports;
    std::string table;

    // The disk (or the user's quota) is full: nothing more can be written.
    bool diskFull() const;
    // A login the client library only said failed to connect, with nothing
    // from the server: what FreeTDS says when the encryption it was told to
    // require was refused, which each front end points at.
    bool noLoginFollowed() const;
    // Whether the server sent the message numbered `message` among the reports.
    bool serverSent(int message) const;
    // The server ended the session (596, or any error of severity 20 or
    // more): it closes the connection after such a message.
    bool sessionEndedByServer() const;
    // The server could not open or write the backup device because Windows
    // denied its own account access (3201 or 3202 with operating-system
    // error 5), which the server words in its own language around the number.
    bool backupDeviceAccessDenied() const;
};

} // namespace quorvane
