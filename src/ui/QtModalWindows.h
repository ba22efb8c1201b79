#pragma once

#include "ui/ModalWindows.h"

#include <QCoreApplication>

namespace quorvane {

// The modal windows on screen, with Qt's standard dialogs.
class QtModalWindows : public ModalWindows {
    Q_DECLARE_TR_FUNCTIONS(QtModalWindows)

public:
    void notice(const QString& text) override;
    void message(MessageKind kind, const QString& caption, const QString& text) override;
    ReportAnswer errorReport(const QString& text) override;
    bool confirmDelete() override;
    SaveAnswer askSaveChanges(const QString& description) override;
    bool confirmStopBackup(const QString& database) override;
    bool confirm(const QString& question) override;
    bool runDialog(QDialog& dialog) override;
    bool confirmStopVerification(const QString& database) override;
    bool confirmCancelBackupAndQuit() override;
    bool confirmRemoveSchedule(const QString& name) override;
    std::optional<QString> saveFile(const QString& title, const QString& filter, const QString& defaultSuffix,
                                    const QString& initialName) override;
};

} // namespace quorvane
