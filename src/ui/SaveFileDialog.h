#pragma once

#include <QString>

namespace quorvane {

class ModalWindows;

// A save dialog as the window keeps it: its settings, and the file chosen the
// last time, which the next showing offers again.
class SaveFileDialog {
public:
    SaveFileDialog(QString title, QString filter, QString defaultSuffix);

    // Shows the dialog through `windows`. True when a file was chosen:
    // fileName() is then its full path.
    bool execute(ModalWindows& windows);

    // The files offered from now on: another filter and extension. The file
    // chosen last, when it has the old extension, is offered with the new
    // one (vendite.bak as vendite.trn), so that its name serves again.
    void offerFiles(QString filter, QString defaultSuffix);

    const QString& fileName() const { return fileName_; }

private:
    QString title_;
    QString filter_;
    QString defaultSuffix_;
    QString fileName_;
};

} // namespace quorvane
