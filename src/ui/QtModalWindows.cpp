#include "ui/QtModalWindows.h"

#include "ui/WindowsSavePath.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

namespace quorvane {

namespace {

QWidget* activeWindow() { return QApplication::activeWindow(); }

// Qt's own save dialog, which also takes a name typed as an absolute path of
// a Windows machine: the server that writes the file may be one, and the
// dialog would otherwise join that name to the folder it shows here.
class ServerFileDialog : public QFileDialog {
public:
    ServerFileDialog(QWidget* parent, const QString& title, const QString& filter)
        : QFileDialog(parent, title, QString(), filter)
    {
        // The name box below is the widget dialog's; a desktop's native
        // dialog would not let the typed name be seen.
        setOption(QFileDialog::DontUseNativeDialog);
    }

    // The chosen file: the Windows path as typed, or the dialog's own choice.
    QString chosenFile() const { return windowsPath_.isEmpty() ? selectedFiles().value(0) : windowsPath_; }

    void accept() override
    {
        if (const QLineEdit* nameBox = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            const WindowsSavePath typed = WindowsSavePath::fromTyped(nameBox->text(), defaultSuffix());
            if (typed.kind == WindowsSavePath::Kind::Folder)
                return;
            if (typed.kind == WindowsSavePath::Kind::File) {
                windowsPath_ = typed.path;
                QDialog::accept();
                return;
            }
        }
        QFileDialog::accept();
    }

private:
    QString windowsPath_;
};

// A question about stopping work: Sì or No, No the default, so that a stray
// Enter lets the work go on.
bool askYesNo(const QString& question)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), question,
                    QMessageBox::Yes | QMessageBox::No, activeWindow());
    box.setDefaultButton(QMessageBox::No);
    box.button(QMessageBox::Yes)->setText(QtModalWindows::tr("Sì"));
    box.button(QMessageBox::No)->setText(QtModalWindows::tr("No"));
    return box.exec() == QMessageBox::Yes;
}

} // namespace

void QtModalWindows::notice(const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok, activeWindow());
    box.exec();
}

void QtModalWindows::message(MessageKind kind, const QString& caption, const QString& text)
{
    QMessageBox box(kind == MessageKind::Error ? QMessageBox::Critical : QMessageBox::Information, caption, text,
                    QMessageBox::Ok, activeWindow());
    box.exec();
}

ModalWindows::ReportAnswer QtModalWindows::errorReport(const QString& text)
{
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text, QMessageBox::Ok | QMessageBox::Cancel,
                    activeWindow());
    // The report's own lines tell the user to press OK or Cancel, in
    // English: its buttons keep those names in every language.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("Cancel"));
    return box.exec() == QMessageBox::Cancel ? ReportAnswer::Cancel : ReportAnswer::Ok;
}

bool QtModalWindows::confirmDelete()
{
    QMessageBox box(QMessageBox::Question, tr("Confirmation"), tr("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, activeWindow());
    box.setDefaultButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

ModalWindows::SaveAnswer QtModalWindows::askSaveChanges(const QString& description)
{
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(),
                    tr("Salvare le modifiche a «%1»?").arg(description),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, activeWindow());
    box.button(QMessageBox::Yes)->setText(tr("Sì"));
    box.button(QMessageBox::No)->setText(tr("No"));
    box.button(QMessageBox::Cancel)->setText(tr("Annulla"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Save;
    case QMessageBox::No:
        return SaveAnswer::Discard;
    default:
        return SaveAnswer::KeepOpen;
    }
}

bool QtModalWindows::confirmStopBackup(const QString& database)
{
    return askYesNo(tr("Annullare il backup di %1?").arg(database));
}

bool QtModalWindows::confirmStopVerification(const QString& database)
{
    return askYesNo(tr("Il backup di %1 è stato scritto. Annullarne la verifica?").arg(database));
}

bool QtModalWindows::confirm(const QString& question) { return askYesNo(question); }

bool QtModalWindows::runDialog(QDialog& dialog) { return dialog.exec() == QDialog::Accepted; }

bool QtModalWindows::confirmCancelBackupAndQuit()
{
    return askYesNo(tr("Un backup è in corso. Annullare il backup e uscire?"));
}

bool QtModalWindows::confirmRemoveSchedule(const QString& name)
{
    return askYesNo(tr("Rimuovere la pianificazione «%1»?").arg(name));
}

std::optional<QString> QtModalWindows::saveFile(const QString& title, const QString& filter,
                                                const QString& defaultSuffix, const QString& initialName)
{
    ServerFileDialog dialog(activeWindow(), title, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QString chosen = dialog.chosenFile();
    if (chosen.isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace quorvane
