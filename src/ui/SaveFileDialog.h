#pragma once

#include <QString>

namespace quorvane {

class ModalWindows;

// A save dialog as the window keeps it: its settings, and the file chosen the
// last time, which the next showing offers again.
class SaveFileDialog {
public:
    SaveFileDialog(QString title, QString filter, QString defaultSuffix);

    // Shows the dialog through `windows`, its name box starting with the
    // file chosen last. True when a file was chosen: fileName() is then its
    // full path.
    bool execute(ModalWindows& windows);
    // The same, its name box starting with `initialName`.
    bool execute(ModalWindows& windows, const QString& initialName);

    // The files offered from now on: another filter and extension. The file
    // chosen last, when it has the old extension, is offered with the new
    // one (vendite.bak as vendite.trn), so that its name serves again.
    void offerFiles(QString filter, QString defaultSuffix);

    const QString& fileName() const { return fileName_; }
    // `baseName` with the default suffix, in the folder of the file chosen
    // last; nothing before a file has been chosen. The path is the server's:
    // a Windows path ("D:\Backup\v.bak") is cut at either separator, any
    // other at "/" only, where a backslash is part of a name.
    QString nameInLastFolder(const QString& baseName) const;

private:
    QString title_;
    QString filter_;
    QString defaultSuffix_;
    QString fileName_;
};

} // namespace quorvane
