#include "ScriptedModalWindows.h"

namespace quorvane {
namespace {

// The script's next answer, or `otherwise` when it has run out.
template <typename Answer>
Answer next(std::deque<Answer>& answers, Answer otherwise)
{
    if (answers.empty())
        return otherwise;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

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

bool ScriptedModalWindows::confirmDelete() { return next(deleteAnswers, true); }

ModalWindows::SaveAnswer ScriptedModalWindows::askSaveChanges(const QString& description)
{
    saveQuestions << description;
    return next(saveChangesAnswers, SaveAnswer::KeepOpen);
}

bool ScriptedModalWindows::confirmStopBackup(const QString& database)
{
    stopBackupQuestions << database;
    return next(stopBackupAnswers, false);
}

bool ScriptedModalWindows::confirmStopVerification(const QString& database)
{
    stopVerificationQuestions << database;
    return next(stopVerificationAnswers, false);
}

bool ScriptedModalWindows::confirmRemoveSchedule(const QString& name)
{
    removeScheduleQuestions << name;
    return next(removeScheduleAnswers, false);
}

bool ScriptedModalWindows::confirm(const QString& question)
{
    questions << question;
    return next(answers, false);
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
    return next(cancelBackupAnswers, false);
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
