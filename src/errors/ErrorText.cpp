#include "errors/ErrorText.h"

#include "errors/Quoted.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quorvane {
namespace {

// FreeTDS reports a refused encryption (a server that cannot encrypt while
// freetds.conf requires it, a certificate it does not trust) as a bare
// "connection failed", with nothing from the server: say what to look at.
constexpr int kConnectionFailed = 20002; // SYBECONN
constexpr const char* kEncryptionHint =
    "The server took the connection but no login followed. Where freetds.conf requires encryption for this "
    "server (encryption = require), the server must be able to encrypt, and its certificate must be signed by "
    "the authority of \"ca file\" and name the server's host.";

// Why a call on a file failed: the words found with it, or the system's; a
// full disk is said in plain words before the system's own.
std::string reason(const Failure& f)
{
    if (!f.detail.empty())
        return f.detail;
    if (f.diskFull())
        return std::string("the disk is full (") + std::strerror(f.systemError) + ")";
    return std::strerror(f.systemError);
}

std::string ioText(const Failure& f)
{
    const std::string file = quoted(f.file);
    switch (f.step) {
    case FileStep::OpenTable:
        // Followed by the system's reason when the system refused.
        if (f.systemError == 0)
            return "Unable to open file " + file;
        return "Unable to open file " + file + ": " + reason(f) + ".";
    case FileStep::CreateTable:
        return "Unable to create file " + file + ": " + reason(f);
    case FileStep::MakeTable:
        return "Cannot create the table " + file + ": " + reason(f) + ".";
    case FileStep::WriteNewTable:
        return "Unable to write file " + file;
    case FileStep::WriteFolder:
        return "Unable to write folder " + file + ": " + reason(f);
    case FileStep::WriteTable:
        return "Writing " + f.name + " to " + file + " failed: " + reason(f) + ".";
    case FileStep::ShortenTable:
        return "Shortening " + file + " failed: " + reason(f) + ".";
    case FileStep::LockTable:
        return "Locking part of the table failed: " + reason(f) + ".";
    case FileStep::OpenIndex:
        return "Cannot open the index " + file + ": " + reason(f) + ".";
    case FileStep::CreateIndex:
        return "Cannot create the index " + file + ": " + reason(f) + ".";
    case FileStep::WriteIndex:
        return "Writing the index " + file + " failed: " + reason(f) + ".";
    case FileStep::RebuildIndex:
        return "Cannot rebuild the index " + file + ": " + reason(f) + ".";
    case FileStep::FindProgram:
        return "The folder of the program cannot be determined: " + reason(f) + ".";
    case FileStep::None:
        break;
    }
    return file + ": " + reason(f) + ".";
}

// "DBError : [0053] : text": the number at least four digits wide.
std::string numberedLine(const char* source, int number, const std::string& text)
{
    char head[48];
    std::snprintf(head, sizeof head, "%s : [%4.4d] : ", source, number);
    return head + text;
}

std::string reportLine(const ServerReport& report)
{
    switch (report.source) {
    case ServerReport::Source::Library:
        return numberedLine("DBError", report.number, report.text);
    case ServerReport::Source::System:
        return numberedLine("OSError", report.number, report.text);
    case ServerReport::Source::Server:
        break;
    }
    return report.text;
}

// One line per report, joined by CR LF as the server's own clients show them.
std::string reportsText(const Failure& f)
{
    if (f.reports.empty())
        return "The connection to the server failed without an explanation.";
    std::string joined;
    for (const ServerReport& report : f.reports) {
        if (!joined.empty())
            joined += "\r\n";
        joined += reportLine(report);
    }
    return joined;
}

// A login the library only said failed to connect, with nothing else.
bool bareConnectionFailure(const Failure& f)
{
    return f.reports.size() == 1 && f.reports.front().source == ServerReport::Source::Library &&
           f.reports.front().number == kConnectionFailed;
}

// "Cannot read the index ...: Permission denied (it belongs to root:root,
// mode 0600)."
std::string accessDeniedText(const Failure& f)
{
    const char* action = f.step == FileStep::WriteIndex ? "Cannot write the index " : "Cannot read the index ";
    const std::string whose = f.detail.empty() ? std::string() : " (" + f.detail + ")";
    return action + quoted(f.file) + ": " + std::strerror(f.systemError) + whose + ".";
}

std::string readOnlyText(const Failure& f)
{
    if (f.step == FileStep::WriteIndex)
        return "The index " + quoted(f.file) + " is open for reading only.";
    return "The table " + (f.file.empty() ? f.name : quoted(f.file)) + " is open for reading only.";
}

std::string damagedIndexText(const Failure& f)
{
    if (!f.name.empty())
        return "The index " + quoted(f.file) + " no longer holds the tag " + f.name + ".";
    return "Damaged index " + quoted(f.file) + ": " + f.detail + ".";
}

} // namespace

bool Failure::diskFull() const { return kind == ErrorKind::Io && systemError == ENOSPC; }

std::string errorText(const Failure& f)
{
    switch (f.kind) {
    case ErrorKind::Busy:
        return "The table " + quoted(f.file) + " is busy: another program is using it. Nothing was changed; try again.";
    case ErrorKind::RecordLocked:
        return "Record locked.";
    case ErrorKind::RowChangedMeanwhile:
        return "The saved connection \"" + f.name + "\" was changed meanwhile by another program (it is now \"" +
               f.detail + "\"): nothing was changed.";
    case ErrorKind::RowDeletedMeanwhile:
        return "The saved connection \"" + f.name + "\" was deleted meanwhile by another program: nothing was changed.";
    case ErrorKind::ReadOnly:
        return readOnlyText(f);
    case ErrorKind::NotFound:
        return "Open: file not found: " + quoted(f.file) + ".";
    case ErrorKind::NotATable:
        return "Invalid DBF file.";
    case ErrorKind::DamagedTable:
        return "Damaged table " + quoted(f.file) + ": " + f.detail + ".";
    case ErrorKind::DamagedIndex:
        return damagedIndexText(f);
    case ErrorKind::TooLarge:
        return "The table " + quoted(f.file) + " is too large or damaged: " + f.detail + ".";
    case ErrorKind::Io:
        return ioText(f);
    case ErrorKind::AccessDenied:
        return accessDeniedText(f);
    case ErrorKind::ServerReport:
        return reportsText(f);
    case ErrorKind::Login:
        return bareConnectionFailure(f) ? reportsText(f) + "\r\n" + kEncryptionHint : reportsText(f);
    case ErrorKind::ConnectionLost:
        return "The server closed the connection.";
    case ErrorKind::Cancelled:
        // Work its watcher stopped; a window that asked for the cancel says
        // so in its own words.
        return "The operation was cancelled.";
    case ErrorKind::UnreadablePassword:
    case ErrorKind::InvalidValue:
    case ErrorKind::NotAllowed:
    case ErrorKind::Unavailable:
    case ErrorKind::AlreadyExists:
        break;
    }
    return f.detail;
}

} // namespace quorvane
