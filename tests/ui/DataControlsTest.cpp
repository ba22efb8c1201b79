// The data-aware controls over a saved-connections table, offscreen: what
// they show, what typing does to the row, which navigator buttons are usable,
// and that the password never leaves its masked edit.

#include "Fixtures.h"
#include "KeyTyping.h"
#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "TempDir.h"
#include "VisibleTexts.h"

#include "connections/PasswordKey.h"
#include "connections/PasswordVault.h"
#include "connections/SavedConnectionsTable.h"
#include "ui/DataEdit.h"
#include "ui/DataGrid.h"
#include "ui/DataNavigator.h"
#include "ui/DataSource.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MaskedDataEdit.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

using namespace quorvane;
using namespace quorvane::test;

namespace {

class DataControls : public testing::Test {
protected:
    void SetUp() override { app_.setModalWindows(&modals_); }

    void bindAll()
    {
        source_.setTable(&table_);
        grid_->bind(&source_);
        descr_->bind(&source_, "descr");
        host_->bind(&source_, "host");
        port_->bind(&source_, "port");
        port_->setWholeNumber(true);
        user_->bind(&source_, "user");
        pass_->bind(&source_, "pass");
        navigator_->bind(&source_);
    }
    void open(const std::vector<TypedConnection>& rows)
    {
        writeSavedConnections(dir_.path(), rows);
        openWritten();
    }
    void openWritten()
    {
        openTableIn(table_, dir_.path());
        bindAll();
    }
    QString enabledButtons() const
    {
        QStringList names;
        for (int i = 0; i < DataNavigator::ButtonCount; ++i)
            if (navigator_->button(DataNavigator::Button(i))->isEnabled())
                names << DataNavigator::buttonName(DataNavigator::Button(i));
        return names.join(QLatin1Char(' '));
    }
    DataEdit* findEdit(const std::string& column) const
    {
        for (DataEdit* edit : {descr_, host_, port_, user_, static_cast<DataEdit*>(pass_)})
            if (edit->column() == column)
                return edit;
        return nullptr;
    }
    QString shownRow() const
    {
        return QStringList{descr_->text(), host_->text(), port_->text(), user_->text()}.join(QLatin1Char('|'));
    }

    // First: the widgets below need the application.
    ErrorReportingApplication& app_ = offscreenApplication();
    ScriptedModalWindows modals_;
    TempDir dir_;
    SavedConnectionsTable table_;
    DataSource source_;
    QWidget window_;
    DataGrid* grid_ = new DataGrid(&window_);
    DataEdit* descr_ = new DataEdit(&window_);
    DataEdit* host_ = new DataEdit(&window_);
    DataEdit* port_ = new DataEdit(&window_);
    DataEdit* user_ = new DataEdit(&window_);
    MaskedDataEdit* pass_ = new MaskedDataEdit(&window_);
    DataNavigator* navigator_ = new DataNavigator(&window_);
};

const std::vector<TypedConnection> kThree = {
    {"Archivio", "arch", 0, "u", "p1"}, {"Prod", "10.0.0.5", 1433, "backup", "p2"}, {"Sede", "srv1", 0, "sa", "p3"}};

// --- the navigator ---------------------------------------------------------

struct NavigatorCase {
    const char* name;
    std::vector<TypedConnection> rows;
    std::function<void(SavedConnectionsTable&)> then;
    const char* enabled;
};

void PrintTo(const NavigatorCase& c, std::ostream* out) { *out << c.name; }

class NavigatorButtons : public DataControls, public testing::WithParamInterface<NavigatorCase> {};

TEST_P(NavigatorButtons, AreEnabledAsTheTableStateAllows)
{
    open(GetParam().rows);
    GetParam().then(table_);
    EXPECT_EQ(enabledButtons(), QString::fromLatin1(GetParam().enabled));
    for (int i = 0; i < DataNavigator::ButtonCount; ++i) {
        QToolButton* b = navigator_->button(DataNavigator::Button(i));
        EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_EQ(b->toolTip(), DataNavigator::buttonName(DataNavigator::Button(i)));
    }
}

INSTANTIATE_TEST_SUITE_P(
    States, NavigatorButtons,
    testing::Values(NavigatorCase{"Empty", {}, [](SavedConnectionsTable&) {}, "Insert Edit Refresh"},
                    NavigatorCase{"BrowsingFirstRow", kThree, [](SavedConnectionsTable&) {},
                                  "Next Last Insert Delete Edit Refresh"},
                    NavigatorCase{"BrowsingMiddleRow", kThree, [](SavedConnectionsTable& t) { t.next(); },
                                  "First Prior Next Last Insert Delete Edit Refresh"},
                    NavigatorCase{"BrowsingLastRow", kThree, [](SavedConnectionsTable& t) { t.last(); },
                                  "First Prior Insert Delete Edit Refresh"},
                    NavigatorCase{"Editing", kThree,
                                  [](SavedConnectionsTable& t) {
                                      t.next();
                                      t.edit();
                                  },
                                  "First Prior Next Last Insert Delete Post Cancel Refresh"},
                    NavigatorCase{"Inserting", kThree, [](SavedConnectionsTable& t) { t.insert(); },
                                  "First Prior Next Last Insert Delete Post Cancel Refresh"},
                    NavigatorCase{"Closed", kThree, [](SavedConnectionsTable& t) { t.close(); }, ""}),
    [](const testing::TestParamInfo<NavigatorCase>& info) { return std::string(info.param.name); });

TEST_F(DataControls, NavigatorButtonsActOnTheTable)
{
    open(kThree);
    navigator_->button(DataNavigator::Last)->click();
    EXPECT_EQ(descr_->text(), QStringLiteral("Sede"));
    navigator_->button(DataNavigator::Prior)->click();
    EXPECT_EQ(descr_->text(), QStringLiteral("Prod"));
    navigator_->button(DataNavigator::Edit)->click();
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Edit);
    navigator_->button(DataNavigator::Cancel)->click();
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Browse);
    navigator_->button(DataNavigator::First)->click();
    EXPECT_EQ(shownRow(), QStringLiteral("Archivio|arch|0|u"));
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// A row that was at an end of the table and no longer is after Refresh (rows
// another program added on that side) can be left that way again.
struct RefreshCase {
    const char* name;
    DataNavigator::Button movedTo;
    TypedConnection added;
    const char* enabled;
};

void PrintTo(const RefreshCase& c, std::ostream* out) { *out << c.name; }

class NavigatorAfterRefresh : public DataControls, public testing::WithParamInterface<RefreshCase> {};

TEST_P(NavigatorAfterRefresh, FollowsRowsAddedBeyondTheCurrentOne)
{
    open(kThree);
    navigator_->button(GetParam().movedTo)->click();
    const QString current = descr_->text();
    SavedConnectionsTable other;
    openTableIn(other, dir_.path());
    other.append();
    setSavedConnection(other, GetParam().added);
    other.post();

    navigator_->button(DataNavigator::Refresh)->click();

    EXPECT_EQ(descr_->text(), current);
    EXPECT_EQ(enabledButtons().toStdString(), GetParam().enabled);
    EXPECT_TRUE(modals_.reports.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Ends, NavigatorAfterRefresh,
                         testing::Values(RefreshCase{"RowAddedBeforeTheFirst",
                                                     DataNavigator::First,
                                                     {"Agenzia", "ag", 0, "u", "p"},
                                                     "First Prior Next Last Insert Delete Edit Refresh"},
                                         RefreshCase{"RowAddedAfterTheLast",
                                                     DataNavigator::Last,
                                                     {"Zona", "zn", 0, "u", "p"},
                                                     "First Prior Next Last Insert Delete Edit Refresh"},
                                         RefreshCase{"RowAddedOnTheOtherSide",
                                                     DataNavigator::First,
                                                     {"Zona", "zn", 0, "u", "p"},
                                                     "Next Last Insert Delete Edit Refresh"}),
                         [](const testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// A navigator button takes no focus: the text still in an edit is written
// into the row before Post saves it.
TEST_F(DataControls, PostSavesWhatIsStillTypedInAnEdit)
{
    open(kThree);
    host_->end(false);
    typeText(host_, QStringLiteral("-nuovo"));
    navigator_->button(DataNavigator::Post)->click();
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Browse);
    SavedConnectionsTable reread;
    openTableIn(reread, dir_.path());
    EXPECT_EQ(reread.fieldText("host"), "arch-nuovo");
}

struct DeleteCase {
    const char* name;
    bool answer;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class DeleteConfirmation : public DataControls, public testing::WithParamInterface<DeleteCase> {};

TEST_P(DeleteConfirmation, DeletesOnlyOnOk)
{
    open(kThree);
    for (std::function<void()> press :
         std::vector<std::function<void()>>{[&] { navigator_->button(DataNavigator::Delete)->click(); },
                                            [&] { pressKey(grid_, Qt::Key_Delete, Qt::ControlModifier); }}) {
        modals_.deleteAnswers = {GetParam().answer};
        const int before = table_.recordCount();
        press();
        EXPECT_TRUE(modals_.deleteAnswers.empty()) << "the confirmation was not asked";
        EXPECT_EQ(table_.recordCount(), before - (GetParam().answer ? 1 : 0));
        EXPECT_EQ(grid_->model()->rowCount(), table_.presentedCount());
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, DeleteConfirmation,
                         testing::Values(DeleteCase{"Cancel", false}, DeleteCase{"Ok", true}),
                         [](const testing::TestParamInfo<DeleteCase>& info) { return std::string(info.param.name); });

// --- the edits -------------------------------------------------------------

TEST_F(DataControls, TypingStartsEditingLeavingWritesEscapePutsTheValueBack)
{
    open(kThree);
    user_->end(false);
    typeText(user_, QStringLiteral("x"));
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Edit);
    EXPECT_EQ(table_.fieldText("user"), "u") << "written only when the edit is left";
    leave(user_);
    EXPECT_EQ(table_.fieldText("user"), "ux");
    EXPECT_TRUE(table_.modified());

    typeText(host_, QStringLiteral("zz"));
    pressKey(host_, Qt::Key_Escape);
    EXPECT_EQ(host_->text(), QStringLiteral("arch"));
    leave(host_);
    EXPECT_EQ(table_.fieldText("host"), "arch");
}

TEST_F(DataControls, TypingIntoAnEmptyTableAppendsARow)
{
    open({});
    typeText(descr_, QStringLiteral("Nuova"));
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Insert);
    EXPECT_EQ(descr_->text(), QStringLiteral("Nuova"));
    leave(descr_);
    navigator_->button(DataNavigator::Post)->click();
    EXPECT_EQ(table_.recordCount(), 1);
    EXPECT_EQ(grid_->model()->index(0, 0).data().toString(), QStringLiteral("Nuova"));
}

struct TypingCase {
    const char* name;
    const char* column;
    QString typed;
    QString shown;
};

void PrintTo(const TypingCase& c, std::ostream* out) { *out << c.name; }

class TypingLimits : public DataControls, public testing::WithParamInterface<TypingCase> {};

TEST_P(TypingLimits, StopAtWhatTheColumnHolds)
{
    open(kThree);
    DataEdit* edit = findEdit(GetParam().column);
    edit->clear();
    typeText(edit, GetParam().typed);
    EXPECT_EQ(edit->text(), GetParam().shown);
    leave(edit);
    EXPECT_TRUE(modals_.reports.isEmpty()) << modals_.reports.join(QLatin1Char('\n')).toStdString();
    navigator_->button(DataNavigator::Post)->click();
    EXPECT_TRUE(modals_.reports.isEmpty()) << modals_.reports.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(QString::fromStdString(table_.fieldText(GetParam().column)), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Columns, TypingLimits,
    testing::Values(
        TypingCase{"DescrAsciiStopsAt50", "descr", QString(60, QLatin1Char('a')), QString(50, QLatin1Char('a'))},
        // Two bytes each as stored: 25 of them fill the 50-byte column.
        TypingCase{"DescrAccentedStopsAt50Bytes", "descr", QString(40, QChar(0xE8)), QString(25, QChar(0xE8))},
        TypingCase{"HostStopsAt60Bytes", "host", QString(30, QChar(0xE0)) + QStringLiteral("x"),
                   QString(30, QChar(0xE0))},
        TypingCase{"PortRefusesLetters", "port", QStringLiteral("1a2b3"), QStringLiteral("123")},
        TypingCase{"PortTakesALeadingSignOnly", "port", QStringLiteral("-4-2+"), QStringLiteral("-42")},
        TypingCase{"PortStopsAtNineDigits", "port", QStringLiteral("12345678901"), QStringLiteral("123456789")},
        // What would make a name show as something else never gets in: the
        // keyboard already drops C0 controls; bidirectional controls and the
        // line and paragraph separators are refused the same way.
        TypingCase{"DescrRefusesBidirectionalControls", "descr",
                   QStringLiteral("exe.") + QChar(0x202E) + QStringLiteral("kab") + QChar(0x2066) + QChar(0x202A),
                   QStringLiteral("exe.kab")},
        TypingCase{"HostRefusesIsolates", "host", QChar(0x2068) + QStringLiteral("srv") + QChar(0x2069),
                   QStringLiteral("srv")},
        TypingCase{"UserRefusesSeparators", "user",
                   QStringLiteral("u") + QChar(0x2028) + QChar(0x2029) + QStringLiteral("v"), QStringLiteral("uv")},
        TypingCase{"DescrRefusesATab", "descr", QStringLiteral("a\tb"), QStringLiteral("ab")}),
    [](const testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

// Pasted or put in by an input method, text with a control character in it
// (a lone surrogate included, which no key types) is refused whole, as the
// width is; the password alone takes any character, since it is never shown.
TEST_F(DataControls, PastedControlCharactersAreRefusedButInThePassword)
{
    open(kThree);
    const QString pasted[] = {QStringLiteral("a\tb"),
                              QStringLiteral("a\nb"),
                              QStringLiteral("a") + QChar(0x202E),
                              QStringLiteral("a") + QChar(0x2029),
                              QStringLiteral("a") + QChar(0xD800),
                              QChar(0xDC00) + QStringLiteral("a")};
    for (const char* column : {"descr", "host", "user"}) {
        DataEdit* edit = findEdit(column);
        const QString before = edit->text();
        for (const QString& text : pasted) {
            edit->insert(text);
            EXPECT_EQ(edit->text(), before) << column << " took " << text.toStdString();
        }
        // The edit itself takes what is pasted.
        edit->insert(QStringLiteral("ok"));
        EXPECT_TRUE(edit->text().contains(QStringLiteral("ok"))) << column;
    }
    DataEdit* password = findEdit("pass");
    password->clear();
    password->insert(QStringLiteral("p\tw") + QChar(0x202E));
    EXPECT_EQ(password->text(), QStringLiteral("p\tw") + QChar(0x202E));
}

TEST_F(DataControls, PortThatIsNoNumberIsReportedAndAnEmptyPortIsStoredEmpty)
{
    open(kThree);
    port_->selectAll();
    typeText(port_, QStringLiteral("-"));
    leave(port_);
    ASSERT_EQ(modals_.reports.size(), 1);
    EXPECT_TRUE(modals_.reports[0].startsWith(QStringLiteral("\"-\" is not a valid integer.\n\n")));

    port_->selectAll();
    pressKey(port_, Qt::Key_Backspace);
    leave(port_);
    navigator_->button(DataNavigator::Post)->click();
    EXPECT_EQ(modals_.reports.size(), 1);
    EXPECT_EQ(table_.fieldText("port"), "");
    EXPECT_EQ(table_.fieldInt("port"), 0);
}

// --- the password ----------------------------------------------------------

TEST_F(DataControls, ThePasswordIsShownMaskedAndCannotBeReadOrCopied)
{
    const QString secret = QStringLiteral("Segreto-42");
    open({{"Sede", "srv1", 0, "sa", secret.toStdString()}});
    ASSERT_EQ(pass_->text(), secret) << "the edit holds the row's password";
    EXPECT_EQ(pass_->echoMode(), QLineEdit::Password);
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    pass_->selectAll();
    pass_->copy();
    pass_->cut();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    for (const QString& text : visibleTexts(window_)) {
        EXPECT_FALSE(text.contains(secret)) << text.toStdString();
        EXPECT_FALSE(text.contains(QString::fromLatin1(PasswordVault::marker.data()))) << text.toStdString();
    }
    for (int r = 0; r < grid_->model()->rowCount(); ++r)
        EXPECT_FALSE(grid_->model()->index(r, 0).data().toString().contains(secret));
}

TEST_F(DataControls, APasswordSavedOnAnotherMachineShowsAnEmptyEditAskingForItAgain)
{
    PasswordKey anotherMachines(PasswordKey::Bytes{}, "another machine");
    const std::string foreign = PasswordVault(std::move(anotherMachines)).protect("segreto", {"h", "sa"});
    OracleResult made = runOracle({"create", dir_.path().string(), "Altrove|h|0|sa|" + foreign, "Qui|h|0|sa|chiaro"});
    ASSERT_EQ(made.status, 0) << made.err;
    openWritten();
    EXPECT_EQ(descr_->text(), QStringLiteral("Altrove"));
    EXPECT_EQ(pass_->text(), QString());
    EXPECT_EQ(pass_->placeholderText(), MaskedDataEdit::unreadablePlaceholder());
    for (const QString& text : visibleTexts(window_))
        EXPECT_FALSE(text.contains(QString::fromStdString(foreign.substr(0, 12)))) << text.toStdString();
    navigator_->button(DataNavigator::Next)->click();
    EXPECT_EQ(pass_->text(), QStringLiteral("chiaro"));
    EXPECT_EQ(pass_->placeholderText(), QString());
    EXPECT_TRUE(modals_.reports.isEmpty());
}

// --- the grid ----------------------------------------------------------------

TEST_F(DataControls, GridShowsDescriptionsInTableOrderAndMarksTheCurrentRow)
{
    open(kThree);
    QAbstractItemModel* m = grid_->model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Connessione"));
    EXPECT_EQ(m->index(2, 0).data().toString(), QStringLiteral("Sede"));
    EXPECT_EQ(m->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u25B6"));
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), QString());
    EXPECT_TRUE(grid_->horizontalHeader()->sectionsMovable());

    pressKey(grid_, Qt::Key_Down);
    EXPECT_EQ(table_.currentIndex(), 1);
    EXPECT_EQ(grid_->currentIndex().row(), 1);
    EXPECT_EQ(descr_->text(), QStringLiteral("Prod"));
    table_.edit();
    EXPECT_EQ(m->headerData(1, Qt::Vertical).toString(), QStringLiteral("\u270E"));
}

TEST_F(DataControls, GridKeysInsertAppendAndCancel)
{
    open(kThree);
    pressKey(grid_, Qt::Key_Down);
    pressKey(grid_, Qt::Key_Insert);
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Insert);
    EXPECT_EQ(table_.currentIndex(), 1) << "inserted before the current row";
    EXPECT_EQ(grid_->model()->rowCount(), 4);
    pressKey(grid_, Qt::Key_Escape);
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Browse);
    EXPECT_EQ(grid_->model()->rowCount(), 3);

    pressKey(grid_, Qt::Key_End, Qt::ControlModifier);
    pressKey(grid_, Qt::Key_Down);
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Insert);
    EXPECT_EQ(table_.currentIndex(), 3) << "appended after the last row";
    EXPECT_EQ(grid_->currentIndex().row(), 3);
}

TEST_F(DataControls, DescriptionTypedIntoItsCellIsWrittenIntoTheRow)
{
    open(kThree);
    window_.show();
    grid_->edit(grid_->model()->index(0, 0));
    auto* editor = grid_->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeText(editor, QString(60, QLatin1Char('z')));
    EXPECT_EQ(editor->text().size(), 50);
    EXPECT_EQ(table_.state(), SavedConnectionsTable::State::Edit);
    EXPECT_EQ(grid_->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("\u270E"));
    navigator_->button(DataNavigator::Post)->click();
    EXPECT_TRUE(modals_.reports.isEmpty());
    EXPECT_EQ(grid_->model()->index(2, 0).data().toString(), QString(50, QLatin1Char('z')));
}

} // namespace
