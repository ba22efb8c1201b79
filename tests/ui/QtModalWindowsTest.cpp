// The modal windows as Qt shows them, offscreen: Qt's own dialogs and
// buttons speak Italian, the program's questions offer the buttons they
// name, the default button of a question is the safe one, and the default
// error report keeps the button names its English lines refer to. Each
// window is answered from a timer once it is open.

#include "OffscreenApplication.h"

#include "ui/ErrorReportingApplication.h"
#include "ui/QtModalWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Looks for the modal window of type W every 10 ms and runs `act` on it
// once it is open. Each timer holds its own copy, so nothing is left behind.
template <typename W>
struct OpenWindowPoll {
    std::function<void(W*)> act;

    void operator()() const
    {
        if (auto* shown = qobject_cast<W*>(QApplication::activeModalWidget())) {
            act(shown);
            return;
        }
        QTimer::singleShot(10, *this);
    }
};

// Runs `act` on the modal window of type W as soon as it is open.
template <typename W>
void whenOpen(std::function<void(W*)> act)
{
    QTimer::singleShot(0, OpenWindowPoll<W>{std::move(act)});
}

// A button's text as the user reads it, without its access key's mark.
QString shown(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

QStringList buttonTexts(QMessageBox* box)
{
    QStringList texts;
    for (QAbstractButton* b : box->buttons())
        texts << shown(b);
    texts.sort();
    return texts;
}

class QtWindows : public testing::Test {
protected:
    static void SetUpTestSuite() { offscreenApplication(); }

    QtModalWindows windows_;
};

TEST_F(QtWindows, QtsOwnSaveDialogAndStandardButtonsSpeakItalian)
{
    ASSERT_TRUE(offscreenApplication().speaksItalian()) << "Qt's Italian texts (qt6-translations-l10n) not found";
    QStringList dialogTexts;
    whenOpen<QFileDialog>([&](QFileDialog* dialog) {
        for (auto label : {QFileDialog::LookIn, QFileDialog::FileName, QFileDialog::FileType, QFileDialog::Accept,
                           QFileDialog::Reject})
            dialogTexts << dialog->labelText(label).remove(QLatin1Char('&'));
        dialog->reject();
    });
    windows_.saveFile(QStringLiteral("Backup database"), QStringLiteral("MSSQL Backup (*.bak)"), QStringLiteral("bak"),
                      QString());
    EXPECT_EQ(dialogTexts, (QStringList{"Cerca in:", "Nome del file:", "File di tipo:", "Salva", "Annulla"}));

    QMessageBox box(QMessageBox::Question, QStringLiteral("Quorvane"), QStringLiteral("?"),
                    QMessageBox::Save | QMessageBox::Cancel | QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(buttonTexts(&box), (QStringList{"Annulla", "No", "Salva", "Sì"}));
}

// The report tells the user, in English, to press OK or Cancel.
TEST_F(QtWindows, ErrorReportKeepsTheButtonNamesItsLinesReferTo)
{
    QStringList texts;
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        texts = buttonTexts(box);
        box->button(QMessageBox::Ok)->click();
    });
    EXPECT_EQ(windows_.errorReport(ErrorReportingApplication::reportText("Guasto")), ModalWindows::ReportAnswer::Ok);
    EXPECT_EQ(texts, (QStringList{"Cancel", "OK"}));
}

// Enter on the delete confirmation deletes nothing.
TEST_F(QtWindows, DeleteConfirmationsDefaultButtonKeepsTheRow)
{
    QString caption, text, defaultButton;
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        defaultButton = shown(box->defaultButton());
        QTest::keyClick(box, Qt::Key_Return);
    });
    EXPECT_FALSE(windows_.confirmDelete());
    EXPECT_EQ(caption, QStringLiteral("Confirmation"));
    EXPECT_EQ(text, QStringLiteral("Delete record?"));
    EXPECT_EQ(defaultButton, QStringLiteral("Annulla"));

    whenOpen<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
    EXPECT_TRUE(windows_.confirmDelete());
}

struct SaveQuestionCase {
    const char* name;
    std::function<void(QMessageBox*)> answer;
    ModalWindows::SaveAnswer expected;
};

class SaveQuestion : public QtWindows, public testing::WithParamInterface<SaveQuestionCase> {};

QAbstractButton* buttonNamed(QMessageBox* box, const QString& text)
{
    for (QAbstractButton* b : box->buttons())
        if (shown(b) == text)
            return b;
    return nullptr;
}

TEST_P(SaveQuestion, AsksAboutTheConnectionByNameWithSiNoAnnulla)
{
    QString caption, text;
    QStringList texts;
    whenOpen<QMessageBox>([&](QMessageBox* box) {
        caption = box->windowTitle();
        text = box->text();
        texts = buttonTexts(box);
        GetParam().answer(box);
    });
    EXPECT_EQ(windows_.askSaveChanges(QStringLiteral("Alfa")), GetParam().expected);
    EXPECT_EQ(caption, QStringLiteral("Quorvane"));
    EXPECT_EQ(text, QStringLiteral("Salvare le modifiche a «Alfa»?"));
    EXPECT_EQ(texts, (QStringList{"Annulla", "No", "Sì"}));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SaveQuestion,
    testing::Values(SaveQuestionCase{"Si", [](QMessageBox* b) { buttonNamed(b, QStringLiteral("Sì"))->click(); },
                                     ModalWindows::SaveAnswer::Save},
                    SaveQuestionCase{"No", [](QMessageBox* b) { buttonNamed(b, QStringLiteral("No"))->click(); },
                                     ModalWindows::SaveAnswer::Discard},
                    SaveQuestionCase{"Annulla",
                                     [](QMessageBox* b) { buttonNamed(b, QStringLiteral("Annulla"))->click(); },
                                     ModalWindows::SaveAnswer::KeepOpen},
                    SaveQuestionCase{"Escape", [](QMessageBox* b) { QTest::keyClick(b, Qt::Key_Escape); },
                                     ModalWindows::SaveAnswer::KeepOpen}),
    [](const testing::TestParamInfo<SaveQuestionCase>& info) { return std::string(info.param.name); });

} // namespace
