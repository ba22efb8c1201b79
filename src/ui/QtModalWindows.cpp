#include "ui/QtModalWindows.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace quorvane {

namespace {

QWidget* activeWindow() { return QApplication::activeWindow(); }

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
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), text,
                    QMessageBox::Ok | QMessageBox::Cancel, activeWindow());
    return box.exec() == QMessageBox::Cancel ? ReportAnswer::Cancel : ReportAnswer::Ok;
}

bool QtModalWindows::confirmDelete()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirmation"), QStringLiteral("Delete record?"),
                    QMessageBox::Ok | QMessageBox::Cancel, activeWindow());
    return box.exec() == QMessageBox::Ok;
}

std::optional<QString> QtModalWindows::saveFile(const QString& title, const QString& filter,
                                                const QString& defaultSuffix, const QString& initialName)
{
    QFileDialog dialog(activeWindow(), title, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(initialName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace quorvane
