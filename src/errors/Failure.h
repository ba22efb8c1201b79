#pragma once

#include "errors/ErrorKind.h"
#include "errors/FileStep.h"
#include "errors/ServerReport.h"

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
//   detail       the specific fact in words: what is damaged, which part of
//                the table was written, the description a row changed
//                meanwhile has now; for the kinds whose sentences are
//                made where they are found (InvalidValue, NotAllowed,
//                UnreadablePassword, Unavailable, AlreadyExists), the sentence
//   name         a name that is no path: a tag, a table's alias, the part
//                of a table that was being written, the description of the
//                saved connection a row changed meanwhile was found by
//   reports      for ServerReport and Login: the lines reported, in order
struct Failure {
    ErrorKind kind = ErrorKind::Unavailable;
    std::string file;
    FileStep step = FileStep::None;
    int systemError = 0;
    std::string detail;
    std::string name;
    std::vector<ServerReport> reports;

    // The disk (or the user's quota) is full: nothing more can be written.
    bool diskFull() const;
};

} // namespace quorvane
