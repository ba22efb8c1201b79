#pragma once

#include <QString>

namespace quorvane {

// What a name typed in the save dialog means when it names a file on a
// Windows machine. The backup file is written by the server on its own disk,
// often a Windows machine other than this one, so such a name must reach it
// exactly as typed: the dialog would otherwise take it for a file name in the
// folder it shows.
struct WindowsSavePath {
    enum class Kind {
        // Not an absolute Windows path ("vendite.bak", "/srv/backup/v.bak",
        // "D:vendite.bak"): the dialog's own rules apply.
        Other,
        // An absolute Windows path that names no file ("D:\", "D:\Backup\",
        // "\\nas\backup"): there is nothing to return yet.
        Folder,
        // An absolute Windows path of a file: `path` holds it.
        File,
    };

    Kind kind = Kind::Other;
    // The name as typed, with "." + the default suffix added when its last
    // part has no extension.
    QString path;

    // Drive paths ("D:\..." or "D:/...") and UNC paths ("\\server\share\...").
    static WindowsSavePath fromTyped(const QString& typed, const QString& defaultSuffix);
};

} // namespace quorvane
