// "Pianifica…" offscreen: the dialog over the Databases page, against the
// TDS test server for the page's list, with a systemd user folder of the
// test's own (the real systemctl with no user manager in reach, or a
// stand-in one that tells the runs). What it adds is the job's own command
// line, what it lists is what the platform holds, and the window says at
// start which schedule failed its last run.

#include "OffscreenApplication.h"
#include "SavedConnections.h"
#include "ScriptedModalWindows.h"
#include "ServerBackups.h"
#include "ServerWorkWait.h"
#include "SystemctlStandIn.h"
#include "TdsTestServer.h"
#include "TempDir.h"

#include "jobs/JobCommandLine.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/MainWindow.h"
#include "ui/SchedulesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTimeEdit>

#include <gtest/gtest.h>

using namespace quorvane;
using namespace quorvane::test;

namespace {

// Path handed to the window as the program, and expected back as the first word of the kept
// command; onlyScheduledJob() checks it there and drops it before the rest is read as a job.
constexpr const char* kProgram = "/opt/quorvane/quorvane";

// Shared steps of the tests: openOn() brings up the window, select() picks a database where one is
// wanted, openSchedules() gives the dialog, and the controls are then found by object name.
// WithNoManager adds the absence of a service manager; the last test uses this class directly with
// a StandInSystemctl.
class SchedulesDialogTest : public testing::Test {
public:
    static void SetUpTestSuite() { offscreenApplication(); }

    // A skip raised here keeps the test body from running, so no test gets as far as openOn()
    // without systemctl.
    void SetUp() override
    {
        if (!haveSystemctl())
            GTEST_SKIP() << "systemctl is not installed";
        // From here on the program's messages land in modals_ instead of opening a box that nobody
        // could close. It is set before a window exists, so messages raised at start are caught
        // too.
        ErrorReportingApplication::instance()->setModalWindows(&modals_);
    }

    // The window, given the test's schedules, shown on the Databases page
    // of the server, its list filled.
    void openOn(const TdsTestServer& server)
    {
        // The connection's name, Sede, comes back later as the description of each job the dialog
        // makes.
        writeSavedConnections(dir_.path(), {{"Sede", server.address(), 0, "sa", "secret"}});
        form_ = std::make_unique<MainWindow>(dir_.file("list.srv"));
        // Given before show(), so that the window starts with the schedules below home_ and with
        // kProgram as the program of the commands it writes.
        form_->setSchedulePlaces({.store = store_, .program = kProgram});
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
        // The page is turned before the wait, so that server work set off by the turn is over too
        // when this returns.
        control<QTabWidget>(*form_, "PageControl1")->setCurrentWidget(control<QWidget>(*form_, "TabSheet2"));
        EXPECT_TRUE(waitForServerWork(*form_));
    }

    // Looks through all descendants of `in`, by type and object name. A missing control is
    // reported by its name and comes back null: ASSERT cannot be used in a function that returns a
    // value.
    template <typename W>
    static W* control(const QObject& in, const char* name)
    {
        W* found = in.findChild<W*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Picks a database as a user would, with a click on its row. The name has to match exactly one
    // item, otherwise the function returns before it clicks.
    void select(const QString& name) const
    {
        auto* list = control<QListWidget>(*form_, "ldb");
        const QList<QListWidgetItem*> found = list->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        // visualItemRect() is in the viewport's coordinates, so the click goes to the viewport and
        // not to the list widget around it.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found[0]).center());
        // Waits out any server work the selection sets off, so that the next step meets an idle
        // window.
        EXPECT_TRUE(waitForServerWork(*form_));
    }

    // "Pianifica…" clicked: the dialog it opens.
    SchedulesDialog* openSchedules() const
    {
        // This relies on the button opening the dialog without a nested event loop: mouseClick()
        // must return while the dialog is showing, so that it can be found among the window's
        // children.
        QTest::mouseClick(control<QPushButton>(*form_, "scheduleButton"), Qt::LeftButton);
        auto* dialog = form_->findChild<SchedulesDialog*>();
        EXPECT_NE(dialog, nullptr);
        // EXPECT_NE goes on after a failure, so a missing dialog must be kept away from the wait.
        // The tests check the returned pointer again with ASSERT_NE.
        if (dialog) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog));
        }
        return dialog;
    }

    // A click near the button's left edge: on a box or a radio button, its
    // mark, which is where it takes a click.
    static void click(const QObject& in, const char* button)
    {
        // QAbstractButton is the common base of push buttons, radio buttons and check boxes, so
        // one helper serves all three.
        auto* found = control<QAbstractButton>(in, button);
        QTest::mouseClick(found, Qt::LeftButton, {}, QPoint(8, found->height() / 2));
    }

    // The table's rows, each cell a column.
    static std::vector<QStringList> rows(const SchedulesDialog& dialog)
    {
        // Needs an item in every cell, because item() gives null for a cell that was never set; a
        // value not known is expected as a dash, not as a missing item.
        const auto* table = control<QTableWidget>(dialog, "schedulesTable");
        std::vector<QStringList> found;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < table->columnCount(); ++column)
                cells << table->item(row, column)->text();
            found.push_back(cells);
        }
        return found;
    }

    // The command line of the one schedule kept, as a job.
    BackupJob onlyScheduledJob() const
    {
        // Asks the store and not the dialog, so a test sees what was kept rather than what is
        // shown. With nothing kept, the count fails and an empty job is returned, since there is
        // no command to read.
        const std::vector<ScheduleState> states = store_.list();
        EXPECT_EQ(states.size(), 1u);
        if (states.empty())
            return {};
        const std::vector<std::string>& command = states[0].schedule.command;
        EXPECT_EQ(command.front(), kProgram);
        // The first word is the program and the rest is read back as a job: of {kProgram, "Sede",
        // "Vendite", "/b/v.bak"} the last three words are parsed.
        return backupJobOf({command.begin() + 1, command.end()});
    }

    ScriptedModalWindows modals_;
    TempDir dir_;
    TempDir home_;
    // Declared after home_, because its initialiser reads home_'s path and members are built in
    // the order they are declared.
    ScheduleStore store_{{.folder = (home_.path() / "systemd" / "user").string()}};
    // Last of the members and so destroyed first, while the store, the folders and modals_ are
    // still there for the window to use as it goes.
    std::unique_ptr<MainWindow> form_;
};

// noManager_ is built with the fixture, before SetUp(), so the window's start already finds no
// manager. Schedules are still kept by the store, which is why the messages put their start at the
// user's next login.
class WithNoManager : public SchedulesDialogTest {
    NoServiceManager noManager_;
};

// Follows one backup from the controls to the kept command, from there back to a job, and on to
// the row the table shows.
TEST_F(WithNoManager, AddsTheSelectedDatabasesBackupAsTheJobsOwnCommandLine)
{
    TdsTestServer server(serverWith({"master", "Vendite"}));
    openOn(server);
    select(QStringLiteral("Vendite"));
    SchedulesDialog* dialog = openSchedules();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(control<QRadioButton>(*dialog, "oneDatabaseRadio")->text(), QStringLiteral("Solo «Vendite»"));
    EXPECT_TRUE(control<QRadioButton>(*dialog, "oneDatabaseRadio")->isChecked());

    QTest::keyClicks(control<QLineEdit>(*dialog, "scheduleNameEdit"), QStringLiteral("Notte"));
    control<QTimeEdit>(*dialog, "timeEdit")->setTime(QTime(2, 30));
    // The day boxes start ticked, so these two clicks clear the weekend and leave
    // "mon,tue,wed,thu,fri".
    click(*dialog, "saturdayCheckBox");
    click(*dialog, "sundayCheckBox");
    // The file's words go in where the cursor stands.
    QTest::keyClicks(control<QLineEdit>(*dialog, "fileTemplateEdit"), QStringLiteral("D:\\Backup\\"));
    click(*dialog, "databaseWordButton");
    QTest::keyClicks(control<QLineEdit>(*dialog, "fileTemplateEdit"), QStringLiteral("_"));
    click(*dialog, "dateWordButton");
    QTest::keyClicks(control<QLineEdit>(*dialog, "fileTemplateEdit"), QStringLiteral(".bak"));
    click(*dialog, "scheduleVerifyCheckBox");
    // Ticked here, so 21 comes back as keepDays; the next test leaves the box alone and its job
    // stays at the default.
    click(*dialog, "keepCheckBox");
    control<QSpinBox>(*dialog, "keepDaysSpinBox")->setValue(21);
    click(*dialog, "addScheduleButton");

    // The whole list is compared, so an extra message would fail the test as much as a wrong one.
    EXPECT_EQ(modals_.messages,
              QStringList({"Pianificazione|La pianificazione «Notte» è stata aggiunta: partirà dal prossimo accesso di "
                           "questo utente, perché ora il suo gestore dei servizi non è in funzione."}));
    const BackupJob expected{.description = "Sede",
                             .database = "Vendite",
                             .file = "D:\\Backup\\{database}_{date}.bak",
                             .options = {.verify = true},
                             .keepDays = 21};
    EXPECT_EQ(onlyScheduledJob(), expected);
    EXPECT_EQ(store_.list()[0].schedule.when, ScheduleWhen::at("02:30", "mon,tue,wed,thu,fri"));
    // Both dashes are expected: no manager is there to tell the next run, and the schedule has not
    // run yet.
    EXPECT_EQ(rows(*dialog), (std::vector<QStringList>{{"Notte", "lun, mar, mer, gio, ven alle 02:30", "—", "—"}}));
    EXPECT_TRUE(control<QLineEdit>(*dialog, "scheduleNameEdit")->text().isEmpty());
}

TEST_F(WithNoManager, WithNothingSelectedEveryDatabaseAndWhatMakesNoScheduleIsSaid)
{
    TdsTestServer server(serverWith({"master", "Vendite"}));
    openOn(server);
    SchedulesDialog* dialog = openSchedules();
    ASSERT_NE(dialog, nullptr);
    // With no database selected there is nothing for the single choice to name, so it is disabled
    // and the choice falls on all databases.
    EXPECT_FALSE(control<QRadioButton>(*dialog, "oneDatabaseRadio")->isEnabled());
    EXPECT_TRUE(control<QRadioButton>(*dialog, "allDatabasesRadio")->isChecked());
    // The kinds offered are those the command line can carry.
    auto* kinds = control<QComboBox>(*dialog, "kindComboBox");
    ASSERT_EQ(kinds->count(), 3);
    EXPECT_EQ(kinds->itemText(0), QStringLiteral("Completo"));
    EXPECT_EQ(kinds->itemText(1), QStringLiteral("Differenziale"));
    EXPECT_EQ(kinds->itemText(2), QStringLiteral("Log delle transazioni"));

    auto* name = control<QLineEdit>(*dialog, "scheduleNameEdit");
    auto* file = control<QLineEdit>(*dialog, "fileTemplateEdit");
    // Four tries follow: no file, a file without {database}, a name with a space, and one that is
    // accepted. The name is wrong from the first try, yet the file is spoken of first, so the file
    // is checked before the name. A refusal leaves the fields as they were, which lets each try
    // correct just one thing.
    QTest::keyClicks(name, QStringLiteral("Ogni ora"));
    click(*dialog, "addScheduleButton");
    QTest::keyClicks(file, QStringLiteral("/b/tutti.bak"));
    click(*dialog, "addScheduleButton");
    // Emptied first, so that the button's word is the whole file: "{database}".
    file->clear();
    click(*dialog, "databaseWordButton");
    click(*dialog, "everyRadio");
    EXPECT_FALSE(control<QTimeEdit>(*dialog, "timeEdit")->isEnabled());
    click(*dialog, "addScheduleButton");
    name->clear();
    QTest::keyClicks(name, QStringLiteral("Ogni-ora"));
    click(*dialog, "addScheduleButton");

    EXPECT_EQ(modals_.messages,
              QStringList({"Pianificazione|Scrivi il file del backup, un percorso sulla macchina del server.",
                           "Pianificazione|Il file del backup di tutti i database deve contenere {database}, perché "
                           "ognuno sia scritto in un file suo.",
                           "Pianificazione|Il nome di una pianificazione è fatto di 1 a 64 lettere dalla A alla Z, "
                           "cifre, - e _, e comincia con una lettera o una cifra: «Ogni ora» non lo è.",
                           "Pianificazione|La pianificazione «Ogni-ora» è stata aggiunta: partirà dal prossimo "
                           "accesso di questo utente, perché ora il suo gestore dei servizi non è in funzione."}));
    // The job names no database, which is how a backup of all of them is told.
    EXPECT_EQ(onlyScheduledJob(), (BackupJob{.description = "Sede", .file = "{database}"}));
    // Nothing in the test sets the interval, so 60 is the dialog's own starting value. It is in
    // minutes: the last test shows every("15") as "ogni 15 minuti".
    EXPECT_EQ(store_.list()[0].schedule.when, ScheduleWhen::every("60"));

    // The name is cleared once added; a name taken is the platform's
    // refusal, in the window's words.
    EXPECT_TRUE(name->text().isEmpty());
    QTest::keyClicks(name, QStringLiteral("Ogni-ora"));
    click(*dialog, "addScheduleButton");
    EXPECT_EQ(modals_.messages.back(), "Pianificazione|Una pianificazione «Ogni-ora» c'è già: rimuovila prima.");
    // No day at all is no schedule.
    click(*dialog, "atRadio");
    // One click each clears all seven, since they start ticked.
    for (const char* day : {"mondayCheckBox", "tuesdayCheckBox", "wednesdayCheckBox", "thursdayCheckBox",
                            "fridayCheckBox", "saturdayCheckBox", "sundayCheckBox"})
        click(*dialog, day);
    click(*dialog, "addScheduleButton");
    EXPECT_EQ(modals_.messages.back(), "Pianificazione|Scegli almeno un giorno in cui fare il backup.");
    // Still the schedule of the fourth try: the two refusals since then have left the store alone.
    EXPECT_EQ(store_.list().size(), 1u);
}

TEST_F(WithNoManager, ADifferentialScheduleNamesItsKindAndTakesNoCopyOnly)
{
    TdsTestServer server(serverWith({"master", "Vendite"}));
    openOn(server);
    select(QStringLiteral("Vendite"));
    SchedulesDialog* dialog = openSchedules();
    ASSERT_NE(dialog, nullptr);
    auto* fullIfNeeded = control<QCheckBox>(*dialog, "fullIfNeededCheckBox");
    EXPECT_FALSE(fullIfNeeded->isEnabled());
    // Index 1 is «Differenziale», as the test above finds the kinds in order. Choosing it enables
    // the box that was disabled until then.
    control<QComboBox>(*dialog, "kindComboBox")->setCurrentIndex(1);
    EXPECT_TRUE(fullIfNeeded->isEnabled());
    QTest::keyClicks(control<QLineEdit>(*dialog, "scheduleNameEdit"), QStringLiteral("Giorno"));
    // The word {database} may be typed by hand as well as put in by its button; the click that
    // follows adds {type}, giving /b/{database}_{type}.
    QTest::keyClicks(control<QLineEdit>(*dialog, "fileTemplateEdit"), QStringLiteral("/b/{database}_"));
    click(*dialog, "typeWordButton");
    click(*dialog, "fullIfNeededCheckBox");
    click(*dialog, "scheduleCopyOnlyCheckBox");
    click(*dialog, "addScheduleButton");
    EXPECT_EQ(modals_.messages, QStringList({"Pianificazione|«Solo copia (COPY_ONLY)» vale per i backup completi e "
                                             "di log: un backup differenziale non può esserlo."}));
    EXPECT_TRUE(store_.list().empty());

    // A second click takes the tick away. The other fields still stand after the refusal, so the
    // same button now adds the schedule.
    click(*dialog, "scheduleCopyOnlyCheckBox");
    click(*dialog, "addScheduleButton");
    EXPECT_EQ(onlyScheduledJob(), (BackupJob{.description = "Sede",
                                             .database = "Vendite",
                                             .file = "/b/{database}_{type}",
                                             .kind = BackupKind::Differential,
                                             .fullIfNeeded = true}));
}

TEST_F(SchedulesDialogTest, ListsTheNextRunAndLastResultAndRemovesOneWhenAsked)
{
    StandInSystemctl systemctl;
    const std::vector<std::string> command = {kProgram, "Sede", "Vendite", "/b/v.bak"};
    store_.add({.name = "Notte", .when = ScheduleWhen::at("02:30"), .command = command});
    store_.add({.name = "Spesso", .when = ScheduleWhen::every("15"), .command = command});
    // One block for each unit, timer then service, parted by blank lines. Notte has a next run and
    // ended with status 5; Spesso has no next run and ended with status 0. It is set before the
    // window opens, because the window asks at start.
    systemctl.answerShow("NextElapseUSecRealtime=Fri 2027-01-08 02:30:00 UTC\nId=quorvane-Notte.timer\n\n"
                         "ExecMainStartTimestamp=@1799029801\nExecMainStatus=5\nId=quorvane-Notte.service\n\n"
                         "Id=quorvane-Spesso.timer\n\n"
                         "ExecMainStartTimestamp=@1799030701\nExecMainStatus=0\nId=quorvane-Spesso.service\n");
    TdsTestServer server(serverWith({"Vendite"}));
    openOn(server);
    // At start the window says which schedule failed its last run, and when,
    // once the platform has answered.
    ASSERT_TRUE(waitUntil([&] { return !modals_.messages.isEmpty(); }, 10000));
    // Turned into local time, as the window does, so the expected text holds in any time zone.
    const QDateTime failed = QDateTime::fromSecsSinceEpoch(1799029801);
    EXPECT_EQ(modals_.messages, QStringList({"Pianificazioni|La pianificazione «Notte» non è riuscita il " +
                                             failed.toString(QStringLiteral("dd/MM/yyyy")) + " alle " +
                                             failed.toString(QStringLiteral("HH:mm")) +
                                             ": il server ha rifiutato o non ha completato il backup (stato 5)."}));

    SchedulesDialog* dialog = openSchedules();
    ASSERT_NE(dialog, nullptr);
    // 1799375400 below is the 2027-01-08 02:30:00 UTC of the timer's answer; the two last runs are
    // 2027-01-04 at 02:30:01 and 02:45:01 UTC.
    auto local = [](std::time_t when) {
        return QDateTime::fromSecsSinceEpoch(when).toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    };
    EXPECT_EQ(rows(*dialog), (std::vector<QStringList>{
                                 {"Notte", "ogni giorno alle 02:30", local(1799375400),
                                  local(1799029801) + ", non riuscita (stato 5)"},
                                 {"Spesso", "ogni 15 minuti", "—", local(1799030701) + ", riuscita"},
                             }));

    auto* table = control<QTableWidget>(*dialog, "schedulesTable");
    EXPECT_FALSE(control<QPushButton>(*dialog, "removeScheduleButton")->isEnabled());
    table->selectRow(1);
    // No, then yes: the first click leaves both schedules in place and the second removes one. Row
    // 1 stays selected in between, since both questions name Spesso.
    modals_.removeScheduleAnswers = {false, true};
    click(*dialog, "removeScheduleButton");
    EXPECT_EQ(store_.list().size(), 2u);
    click(*dialog, "removeScheduleButton");
    EXPECT_EQ(modals_.removeScheduleQuestions, QStringList({"Spesso", "Spesso"}));
    ASSERT_EQ(store_.list().size(), 1u);
    EXPECT_EQ(store_.list()[0].schedule.name, "Notte");
    EXPECT_EQ(rows(*dialog).size(), 1u);
    click(*dialog, "closeButton");
    // The dialog is read again after the click, so closing it may hide it but must not destroy it
    // on the spot.
    EXPECT_FALSE(dialog->isVisible());
}

} // namespace
