#include "ScriptedModalWindows.h"

namespace quorvane {

void ScriptedModalWindows::notice(const QString& text) { notices << text; }

void ScriptedModalWindows::message(MessageKind kind, const QString& caption, const QString& text)
{
    messages << caption + QLatin1Char('|') + text;
    messageKinds.push_back(kind);
}

ModalWindows::ReportAnswer ScriptedModalWindows::errorReport(const QString& text)
{
    if (onReport)
        onReport();
    reports << text;
    return ReportAnswer::Ok;
}

bool ScriptedModalWindows::confirmDelete()
{
    if (deleteAnswers.empty())
        return true;
    bool answer = deleteAnswers.front();
    deleteAnswers.pop_front();
    return answer;
}

ModalWindows::SaveAnswer ScriptedModalWindows::askSaveChanges(const QString& description)
{
    saveQuestions << description;
    if (saveChangesAnswers.empty())
        return SaveAnswer::KeepOpen;
    const SaveAnswer answer = saveChangesAnswers.front();
    saveChangesAnswers.pop_front();
    return answer;
}

bool ScriptedModalWindows::confirmStopBackup(const QString& database)
{
    stopBackupQuestions << database;
    if (stopBackupAnswers.empty())
        return false;
    const bool answer = stopBackupAnswers.front();
    stopBackupAnswers.pop_front();
    return answer;
}

bool ScriptedModalWindows::confirm(const QString& question)
{
    questions << question;
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

bool ScriptedModalWindows::runDialog(QDialog& dialog)
{
    ++dialogsShown;
    return onDialog ? onDialog(dialog) : false;
}

bool ScriptedModalWindows::confirmCancelBackupAndQuit()
{
    ++cancelBackupQuestions;
    if (onCancelBackupQuestion)
        onCancelBackupQuestion();
    if (cancelBackupAnswers.empty())
        return false;
    bool answer = cancelBackupAnswers.front();
    cancelBackupAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedModalWindows::saveFile(const QString& title, const QString& filter,
                                                      const QString& defaultSuffix, const QString& initialName)
{
    saveRequests.push_back({title, filter, defaultSuffix, initialName});
    std::optional<QString> answer;
    if (!saveAnswers.empty()) {
        answer.swap(saveAnswers.front());
        saveAnswers.pop_front();
    }
    return answer;
}

} // namespace quorvane
