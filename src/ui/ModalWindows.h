#pragma once

#include <QString>

#include <optional>

class QDialog;

namespace quorvane {

// Every modal window the program shows goes through this interface, so that
// tests can answer them without a screen and no test ever waits on one.
class ModalWindows {
public:
    enum class MessageKind { Error, Information };
    enum class ReportAnswer { Ok, Cancel };
    enum class SaveAnswer { Save, Discard, KeepOpen };

    virtual ~ModalWindows();

    // Caption: the application title; the text; one OK button; no icon.
    virtual void notice(const QString& text) = 0;
    // Caption and text given; the platform's symbol of its kind; one OK button.
    virtual void message(MessageKind kind, const QString& caption, const QString& text) = 0;
    // The default error report; `text` is the full text shown, already composed.
    virtual ReportAnswer errorReport(const QString& text) = 0;
    // "Delete record?": true for OK. The button that deletes nothing is the
    // default, so a stray Enter keeps the row.
    virtual bool confirmDelete() = 0;
    // Asked when the window is closed while the saved connection
    // `description` is being edited: "Salvare le modifiche a «...»?" with
    // Sì (save), No (discard) and Annulla (keep the window open).
    virtual SaveAnswer askSaveChanges(const QString& description) = 0;
    // "Annullare il backup di ...?" (Sì / No, No the default): true for Sì.
    virtual bool confirmStopBackup(const QString& database) = 0;
    // Asked instead once the backup of `database` is written and the server
    // reads it back: "Il backup di ... è stato scritto. Annullarne la
    // verifica?" (Sì / No, No the default): true for Sì.
    virtual bool confirmStopVerification(const QString& database) = 0;
    // Asked when the window is closed during a backup: whether to cancel the
    // backup and quit. True for Yes; No keeps the backup and the window.
    virtual bool confirmCancelBackupAndQuit() = 0;
    // Any other question that Sì answers and No declines, No the default so
    // that a stray Enter declines it: true for Sì. Caption: the application
    // title.
    virtual bool confirm(const QString& question) = 0;
    // A dialog of the program's own (the restore's choices), shown until it
    // is closed: true when it was accepted.
    virtual bool runDialog(QDialog& dialog) = 0;
    // "Rimuovere la pianificazione «...»?" (Sì / No, No the default): true
    // for Sì.
    virtual bool confirmRemoveSchedule(const QString& name) = 0;
    // The save dialog: the chosen file's full path, or nothing when
    // cancelled. `filter` in Qt's form ("Name (*.ext);;..."), its first file
    // type preselected; `defaultSuffix` added to a name typed without an
    // extension; the name box starts with `initialName`. No question when the
    // file exists.
    virtual std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                                            const QString& initialName) = 0;
};

} // namespace quorvane
