#pragma once

#include "ui/ModalWindows.h"

#include <QStringList>

#include <deque>

namespace quorvane {

// Modal windows answered by the test: every text shown is recorded, every
// question answered from a script (OK when the script runs out).
class ScriptedModalWindows : public ModalWindows {
public:
    void notice(const QString& text) override;
    void message(MessageKind kind, const QString& caption, const QString& text) override;
    ReportAnswer errorReport(const QString& text) override;
    bool confirmDelete() override;
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                                    const QString& initialName) override;

    QStringList notices;
    QStringList messages; // "caption|text"
    QStringList reports;
    std::deque<bool> deleteAnswers;
    std::deque<std::optional<QString>> saveAnswers;
};

} // namespace quorvane
