// The save dialog for the backup file: names typed as absolute Windows paths
// reach the server as typed, any other name as in any save dialog. Qt's real
// dialog is driven offscreen through its name box.

#include "OffscreenApplication.h"
#include "ScriptedModalWindows.h"
#include "TempDir.h"

#include "ui/ErrorReportingApplication.h"
#include "ui/QtModalWindows.h"
#include "ui/SaveFileDialog.h"
#include "ui/WindowsSavePath.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// --- The rule ------------------------------------------------------------------

struct Typed {
    const char* name;
    QString typed;
    WindowsSavePath::Kind kind;
    QString path;
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const Typed& c) { return out << c.name; }

using Kind = WindowsSavePath::Kind;

class WindowsSavePathCases : public testing::TestWithParam<Typed> {};

TEST_P(WindowsSavePathCases, ReturnsTheNameAsTypedWithTheSuffixWhenMissing)
{
    const WindowsSavePath result = WindowsSavePath::fromTyped(GetParam().typed, QStringLiteral("bak"));
    EXPECT_EQ(result.kind, GetParam().kind);
    EXPECT_EQ(result.path, GetParam().path);
}

INSTANTIATE_TEST_SUITE_P(
    Names, WindowsSavePathCases,
    testing::Values(
        Typed{"DriveWithExtension", "D:\\Backup\\vendite.bak", Kind::File, "D:\\Backup\\vendite.bak"},
        Typed{"DriveWithoutExtension", "D:\\Backup\\vendite", Kind::File, "D:\\Backup\\vendite.bak"},
        Typed{"DriveOtherExtension", "d:\\b\\vendite.old", Kind::File, "d:\\b\\vendite.old"},
        Typed{"DotInFolderOnly", "D:\\Backup.2026\\vendite", Kind::File, "D:\\Backup.2026\\vendite.bak"},
        Typed{"DriveForwardSlashes", "E:/dati/v", Kind::File, "E:/dati/v.bak"},
        Typed{"DriveBlanksKept", "D:\\My Backups\\ven dite ", Kind::File, "D:\\My Backups\\ven dite .bak"},
        Typed{"DriveRoot", "C:\\vendite", Kind::File, "C:\\vendite.bak"},
        Typed{"UncWithExtension", "\\\\nas\\backup\\vendite.bak", Kind::File, "\\\\nas\\backup\\vendite.bak"},
        Typed{"UncWithoutExtension", "\\\\nas\\backup\\sql\\vendite", Kind::File, "\\\\nas\\backup\\sql\\vendite.bak"},
        Typed{"DriveFolderOnly", "D:\\Backup\\", Kind::Folder, ""}, Typed{"DriveRootOnly", "D:\\", Kind::Folder, ""},
        Typed{"UncShareOnly", "\\\\nas\\backup", Kind::Folder, ""},
        Typed{"UncShareSlash", "\\\\nas\\backup\\", Kind::Folder, ""}, Typed{"PlainName", "vendite", Kind::Other, ""},
        Typed{"LinuxPath", "/srv/backup/vendite.bak", Kind::Other, ""},
        Typed{"DriveRelative", "D:vendite.bak", Kind::Other, ""},
        Typed{"RootedWithoutDrive", "\\Backup\\vendite.bak", Kind::Other, ""},
        Typed{"ForwardSlashUnc", "//nas/backup/vendite.bak", Kind::Other, ""},
        Typed{"NotALetterDrive", "1:\\vendite.bak", Kind::Other, ""}, Typed{"Empty", "", Kind::Other, ""}),
    [](const testing::TestParamInfo<Typed>& info) { return std::string(info.param.name); });

// --- Another database's name in the last folder ----------------------------------------

// The folder is the server's: a Windows path is cut at either separator, a
// POSIX one at "/" alone, where a backslash belongs to a name.
TEST(LastFolder, TakesTheNameWithTheSuffixInTheFolderOfTheFileChosenLast)
{
    const std::vector<std::pair<QString, QString>> cases = {
        {"D:\\Backup\\vendite1.bak", "D:\\Backup\\beta.bak"},
        {"E:/dati\\sql/v.bak", "E:/dati\\sql/beta.bak"},
        {"\\\\nas\\backup\\v.bak", "\\\\nas\\backup\\beta.bak"},
        {"/srv/a\\b/v.bak", "/srv/a\\b/beta.bak"},
        {"v.bak", "beta.bak"},
    };
    for (const auto& [last, offered] : cases) {
        ScriptedModalWindows windows;
        SaveFileDialog dialog(QStringLiteral("Backup database"), QStringLiteral("MSSQL Backup (*.bak)"),
                              QStringLiteral("bak"));
        EXPECT_EQ(dialog.nameInLastFolder(QStringLiteral("beta")), QString()) << "nothing chosen yet";
        windows.saveAnswers.push_back(last);
        ASSERT_TRUE(dialog.execute(windows));
        EXPECT_EQ(dialog.nameInLastFolder(QStringLiteral("beta")), offered) << last.toStdString();
    }
}

// --- Qt's dialog ---------------------------------------------------------------

// What the user did in the dialog, and what the dialog showed.
struct Seen {
    QString title;
    QStringList filters;
    QString selectedFilter;
    QString nameBox;
    bool stillOpenAfterEnter = false;
};

// Shows the backup's save dialog starting with `initialName`, types `typed`
// into its name box and presses Enter; cancels it if it is still open then.
std::optional<QString> answerDialog(const QString& initialName, const QString& typed, Seen& seen)
{
    auto dialog = [] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()); };
    std::function<void()> act = [&] {
        QFileDialog* shown = dialog();
        if (shown == nullptr) {
            QTimer::singleShot(10, act);
            return;
        }
        seen.title = shown->windowTitle();
        seen.filters = shown->nameFilters();
        seen.selectedFilter = shown->selectedNameFilter();
        auto* nameBox = shown->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(nameBox, nullptr);
        seen.nameBox = nameBox->text();
        nameBox->setText(typed);
        QTest::keyClick(nameBox, Qt::Key_Return);
        if (dialog() == shown) {
            seen.stillOpenAfterEnter = true;
            shown->reject();
        }
    };
    QTimer::singleShot(0, act);
    QtModalWindows windows;
    return windows.saveFile(QStringLiteral("Backup database"),
                            QStringLiteral("MSSQL Backup (*.bak);;Tutti i files (*)"), QStringLiteral("bak"),
                            initialName);
}

class QtSaveDialog : public testing::Test {
protected:
    static void SetUpTestSuite() { offscreenApplication(); }

    TempDir dir_;
};

TEST_F(QtSaveDialog, ShowsItsTitleAndFileTypesWithTheBackupsPreselected)
{
    Seen seen;
    answerDialog(QString(), QString(), seen);
    EXPECT_EQ(seen.title, QStringLiteral("Backup database"));
    EXPECT_EQ(seen.filters, (QStringList{"MSSQL Backup (*.bak)", "Tutti i files (*)"}));
    EXPECT_EQ(seen.selectedFilter, QStringLiteral("MSSQL Backup (*.bak)"));
}

struct DialogCase {
    const char* name;
    QString initialName; // "%1" stands for the test's folder
    QString typed; // "%1" likewise
    QString expectedNameBox;
    std::optional<QString> expected; // "%1" stands for the test's folder
};

// Case names in test output.
std::ostream& operator<<(std::ostream& out, const DialogCase& c) { return out << c.name; }

class QtSaveDialogNames : public QtSaveDialog, public testing::WithParamInterface<DialogCase> {};

TEST_P(QtSaveDialogNames, ReturnsTheFullPath)
{
    const DialogCase& c = GetParam();
    const QString folder = QString::fromStdString(dir_.path().string());
    std::ofstream(dir_.file("esistente.bak")) << "old";
    Seen seen;

    auto inFolder = [&](QString text) { return text.replace(QStringLiteral("%1"), folder); };

    std::optional<QString> chosen = answerDialog(inFolder(c.initialName), inFolder(c.typed), seen);

    EXPECT_EQ(seen.nameBox, c.expectedNameBox);
    ASSERT_EQ(chosen.has_value(), c.expected.has_value()) << chosen.value_or("(cancelled)").toStdString();
    if (c.expected) {
        EXPECT_EQ(*chosen, inFolder(*c.expected));
    }
    EXPECT_EQ(seen.stillOpenAfterEnter, !c.expected.has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Names, QtSaveDialogNames,
    testing::Values(DialogCase{"WindowsDriveGetsTheSuffix", "%1/ultimo.bak", "D:\\Backup\\vendite", "ultimo.bak",
                               QStringLiteral("D:\\Backup\\vendite.bak")},
                    DialogCase{"WindowsDriveAsTyped", "", "D:\\Backup\\vendite.bak", "",
                               QStringLiteral("D:\\Backup\\vendite.bak")},
                    DialogCase{"WindowsShareAsTyped", "", "\\\\nas\\backup\\vendite.bak", "",
                               QStringLiteral("\\\\nas\\backup\\vendite.bak")},
                    DialogCase{"WindowsFolderKeepsTheDialogOpen", "", "D:\\Backup\\", "", std::nullopt},
                    DialogCase{"LastWindowsFileOfferedAgain", "D:\\Backup\\prova.bak", "D:\\Backup\\prova.bak",
                               "D:\\Backup\\prova.bak", QStringLiteral("D:\\Backup\\prova.bak")},
                    DialogCase{"NameInTheShownFolderGetsTheSuffix", "%1/ultimo.bak", "vendite", "ultimo.bak",
                               QStringLiteral("%1/vendite.bak")},
                    DialogCase{"ExistingFileWithoutQuestion", "%1/ultimo.bak", "esistente.bak", "ultimo.bak",
                               QStringLiteral("%1/esistente.bak")},
                    DialogCase{"LocalAbsolutePath", "", "%1/altro.bak", "", QStringLiteral("%1/altro.bak")}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

} // namespace
