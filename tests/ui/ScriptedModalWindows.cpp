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

namespace {

// The next answer of a yes-or-no question, No when the script has run out.
bool nextAnswer(std::deque<bool>& answers)
{
    if (answers.empty())
        return false;
    const bool answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

bool ScriptedModalWindows::confirmStopBackup(const QString& database)
{
    stopBackupQuestions << database;
    return nextAnswer(stopBackupAnswers);
}

bool ScriptedModalWindows::confirmStopVerification(const QString& database)
{
    stopVerificationQuestions << database;
    return nextAnswer(stopVerificationAnswers);
}

bool ScriptedModalWindows::confirmRemoveSchedule(const QString& name)
{
    removeScheduleQuestions << name;
    return nextAnswer(removeScheduleAnswers);
}

bool ScriptedModalWindows::confirmCancelBackupAndQuit()
{
    ++cancelBackupQuestions;
    if (onCancelBackupQuestion)
        onCancelBackupQuestion();
    return nextAnswer(cancelBackupAnswers);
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
