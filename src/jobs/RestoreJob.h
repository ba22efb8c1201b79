#pragma once

#include <optional>
#include <string>

namespace quorvane {

// Where a restore takes what it restores from.
enum class RestoreSource {
    // The full backup in one file on the server's machine.
    File,
    // The chain the server's own history holds of a database: its full
    // backup, the latest differential after it, then each log backup up to
    // the moment asked for (see planRestore).
    History,
};

// A restore as an administrator asks for it: through which saved
// connection, into which database, from what, whether a database of that
// name may be replaced, and for a chain the moment to stop at. A value: the
// command line makes one and writes one back (see JobCommandLine), the
// window's restore dialog makes one, a runner carries it out.
struct RestoreJob {
    // The saved connection's description.
    std::string description;
    // The database restored into: a new one, or with `replace` one that
    // exists (its data are lost).
    std::string database;
    // The backup file (a path on the server's machine), or for the history
    // the database whose backups are restored.
    std::string source;
    RestoreSource from = RestoreSource::File;
    bool replace = false;
    // History: the moment, in the server's local time ("YYYY-MM-DD HH:MM"
    // or "YYYY-MM-DD HH:MM:SS"), to restore up to; nothing: as far as the
    // backups go.
    std::optional<std::string> stopAt;

    bool operator==(const RestoreJob&) const = default;
};

} // namespace quorvane
