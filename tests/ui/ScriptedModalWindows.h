#pragma once

#include "ui/ModalWindows.h"

#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

namespace quorvane {

// Modal windows answered by the test: every text shown is recorded, every
// question answered from a script (OK when the script runs out).
class ScriptedModalWindows : public ModalWindows {
public:
    void notice(const QString& text) override;
    void message(MessageKind kind, const QString& caption, const QString& text) override;
    ReportAnswer errorReport(const QString& text) override;
    bool confirmDelete() override;
    SaveAnswer askSaveChanges(const QString& description) override;
    bool confirmStopBackup(const QString& database) override;
    bool confirmStopVerification(const QString& database) override;
    bool confirmCancelBackupAndQuit() override;
    bool confirm(const QString& question) override;
    bool runDialog(QDialog& dialog) override;
    bool confirmRemoveSchedule(const QString& name) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                                    const QString& initialName) override;

    // What the program asked of the save dialog.
    struct SaveRequest {
        QString title;
        QString filter;
        QString defaultSuffix;
        QString initialName;
    };

    QStringList notices;
    QStringList messages; // "caption|text"
    std::vector<MessageKind> messageKinds; // one per entry of `messages`
    QStringList reports;
    std::deque<bool> deleteAnswers;
    // The descriptions "Salvare le modifiche a «...»?" was asked about, and
    // its answers in turn (Annulla when the script runs out).
    QStringList saveQuestions;
    std::deque<SaveAnswer> saveChangesAnswers;
    // Answers to "cancel the backup and quit?", in turn; No when the script
    // runs out. How often it was asked.
    std::deque<bool> cancelBackupAnswers;
    int cancelBackupQuestions = 0;
    // Runs while "cancel the backup and quit?" is open, before its answer.
    std::function<void()> onCancelBackupQuestion;
    // "Annullare il backup di ...?": the databases asked about, and the
    // answers in turn (No when the script runs out).
    QStringList stopBackupQuestions;
    std::deque<bool> stopBackupAnswers;
    // The other questions asked, and their answers in turn (No when the
    // script runs out).
    QStringList questions;
    std::deque<bool> answers;
    // Plays the user at each dialog of the program's own while it is open:
    // its answer is whether the dialog was accepted (rejected when unset).
    std::function<bool(QDialog&)> onDialog;
    int dialogsShown = 0;
    // "Annullarne la verifica?": the same, once the backup is written.
    QStringList stopVerificationQuestions;
    std::deque<bool> stopVerificationAnswers;
    // "Rimuovere la pianificazione «...»?": the names asked about, and the
    // answers in turn (No when the script runs out).
    QStringList removeScheduleQuestions;
    std::deque<bool> removeScheduleAnswers;
    // Called as each default error report opens, before it is answered.
    std::function<void()> onReport;
    std::vector<SaveRequest> saveRequests;
    // Answers of the save dialog, in turn; cancelled when the script runs out.
    std::deque<std::optional<QString>> saveAnswers;
};

} // namespace quorvane
