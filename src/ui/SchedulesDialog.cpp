#include "ui/SchedulesDialog.h"

#include "errors/FailureError.h"
#include "jobs/BackupFileName.h"
#include "jobs/JobCommandLine.h"
#include "server/BackupRequest.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ExactUtf8.h"
#include "ui/ModalWindows.h"
#include "ui/SchedulePlaces.h"
#include "ui/ScheduleWords.h"
#include "ui_SchedulesDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTableWidgetItem>

#include <array>

namespace quorvane {
namespace {

struct KindChoice {
    BackupKind kind;
    const char* label;
};
constexpr std::array<KindChoice, 3> kKinds = {{
    {BackupKind::Full, QT_TRANSLATE_NOOP("SchedulesDialog", "Completo")},
    {BackupKind::Differential, QT_TRANSLATE_NOOP("SchedulesDialog", "Differenziale")},
    {BackupKind::Log, QT_TRANSLATE_NOOP("SchedulesDialog", "Log delle transazioni")},
}};

// A kind the command line's table can write: a schedule of another would
// run a different backup.
bool writtenByTheTable(BackupKind kind)
{
    const BackupJob job{.description = "d", .database = "d", .file = "f", .kind = kind};
    return backupJobOf(commandLineOf(job)).kind == kind;
}

// Runs `action`; a failure is said in the dialog's message box.
template <typename Action>
void sayingFailures(Action&& action)
{
    try {
        action();
    } catch (const FailureError& e) {
        modalWindows().message(ModalWindows::MessageKind::Error, SchedulesDialog::tr("Pianificazione"),
                               scheduleFailureText(e.failure()));
    } catch (const std::exception& e) {
        modalWindows().message(ModalWindows::MessageKind::Error, SchedulesDialog::tr("Pianificazione"),
                               QString::fromStdString(e.what()));
    }
}

} // namespace

SchedulesDialog::SchedulesDialog(const SchedulePlaces& places, std::string description,
                                 std::optional<std::string> database, QWidget* parent)
    : QDialog(parent), ui(new Ui::SchedulesDialog), places_(places), description_(std::move(description)),
      database_(std::move(database))
{
    ui->setupUi(this);
    setWindowTitle(tr("Pianificazioni di %1").arg(QString::fromStdString(description_)));
    if (database_) {
        ui->oneDatabaseRadio->setText(tr("Solo «%1»").arg(QString::fromStdString(*database_)));
    } else {
        ui->oneDatabaseRadio->setText(tr("Il database selezionato"));
        ui->oneDatabaseRadio->setEnabled(false);
        ui->allDatabasesRadio->setChecked(true);
    }
    ui->schedulesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    offerKinds();
    connectControls();
    showSchedules();
}

SchedulesDialog::~SchedulesDialog() { delete ui; }

void SchedulesDialog::offerKinds()
{
    for (const KindChoice& choice : kKinds)
        if (writtenByTheTable(choice.kind))
            ui->kindComboBox->addItem(tr(choice.label), static_cast<int>(choice.kind));
}

void SchedulesDialog::connectControls()
{
    connect(ui->atRadio, &QRadioButton::toggled, this, [this](bool at) {
        ui->timeEdit->setEnabled(at);
        for (QCheckBox* day : dayBoxes())
            day->setEnabled(at);
        ui->minutesSpinBox->setEnabled(!at);
    });
    connect(ui->keepCheckBox, &QCheckBox::toggled, ui->keepDaysSpinBox, &QSpinBox::setEnabled);
    connect(ui->kindComboBox, &QComboBox::currentIndexChanged, this,
            [this] { ui->fullIfNeededCheckBox->setEnabled(chosenKind() != BackupKind::Full); });
    connect(ui->databaseWordButton, &QPushButton::clicked, this, [this] { insertWord(QStringLiteral("{database}")); });
    connect(ui->typeWordButton, &QPushButton::clicked, this, [this] { insertWord(QStringLiteral("{type}")); });
    connect(ui->dateWordButton, &QPushButton::clicked, this, [this] { insertWord(QStringLiteral("{date}")); });
    connect(ui->timeWordButton, &QPushButton::clicked, this, [this] { insertWord(QStringLiteral("{time}")); });
    connect(ui->addScheduleButton, &QPushButton::clicked, this, [this] { sayingFailures([this] { addSchedule(); }); });
    connect(ui->removeScheduleButton, &QPushButton::clicked, this,
            [this] { sayingFailures([this] { removeSelectedSchedule(); }); });
    connect(ui->schedulesTable, &QTableWidget::itemSelectionChanged, this,
            [this] { ui->removeScheduleButton->setEnabled(!ui->schedulesTable->selectedItems().isEmpty()); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

std::array<QCheckBox*, 7> SchedulesDialog::dayBoxes() const
{
    return {ui->mondayCheckBox, ui->tuesdayCheckBox,  ui->wednesdayCheckBox, ui->thursdayCheckBox,
            ui->fridayCheckBox, ui->saturdayCheckBox, ui->sundayCheckBox};
}

void SchedulesDialog::insertWord(const QString& word)
{
    ui->fileTemplateEdit->insert(word);
    ui->fileTemplateEdit->setFocus();
}

void SchedulesDialog::showSchedules()
{
    QTableWidget* table = ui->schedulesTable;
    table->setRowCount(0);
    std::vector<ScheduleState> states;
    sayingFailures([&] { states = places_.store->list(); });
    for (const ScheduleState& state : states) {
        const int row = table->rowCount();
        table->insertRow(row);
        const QString cells[] = {QString::fromStdString(state.schedule.name), whenText(state.schedule.when),
                                 timeText(state.nextRun),
                                 state.lastRun ? timeText(state.lastRun) + QStringLiteral(", ") + lastResultText(state)
                                               : lastResultText(state)};
        for (int column = 0; column < 4; ++column)
            table->setItem(row, column, new QTableWidgetItem(cells[column]));
    }
    ui->removeScheduleButton->setEnabled(false);
}

void SchedulesDialog::refuse(const QString& text)
{
    modalWindows().message(ModalWindows::MessageKind::Error, tr("Pianificazione"), text);
}

std::optional<ScheduleWhen> SchedulesDialog::whenOfForm()
{
    if (ui->everyRadio->isChecked())
        return ScheduleWhen::every(std::to_string(ui->minutesSpinBox->value()));
    const std::array<QCheckBox*, 7> boxes = dayBoxes();
    std::string days;
    for (int day = 0; day < 7; ++day)
        if (boxes[day]->isChecked())
            days += (days.empty() ? "" : ",") + std::string(ScheduleWhen::kDayNames[day]);
    if (days.empty()) {
        refuse(tr("Scegli almeno un giorno in cui fare il backup."));
        return std::nullopt;
    }
    return ScheduleWhen::at(exactUtf8(ui->timeEdit->time().toString(QStringLiteral("HH:mm"))), days);
}

BackupJob SchedulesDialog::jobOfForm() const
{
    BackupJob job{.description = description_,
                  .file = exactUtf8(ui->fileTemplateEdit->text()),
                  .kind = chosenKind(),
                  .options = {.verify = ui->scheduleVerifyCheckBox->isChecked(),
                              .copyOnly = ui->scheduleCopyOnlyCheckBox->isChecked(),
                              .compress = ui->scheduleCompressCheckBox->isChecked()}};
    if (ui->oneDatabaseRadio->isChecked())
        job.database = database_;
    if (ui->keepCheckBox->isChecked())
        job.keepDays = ui->keepDaysSpinBox->value();
    job.fullIfNeeded = job.kind != BackupKind::Full && ui->fullIfNeededCheckBox->isChecked();
    return job;
}

BackupKind SchedulesDialog::chosenKind() const
{
    return static_cast<BackupKind>(ui->kindComboBox->currentData().toInt());
}

std::optional<Schedule> SchedulesDialog::scheduleOfForm()
{
    const BackupJob job = jobOfForm();
    // What would fail every night is refused now (said by sayingFailures).
    requireOptionsFor(job.kind, job.options);
    if (job.file.empty()) {
        refuse(tr("Scrivi il file del backup, un percorso sulla macchina del server."));
        return std::nullopt;
    }
    if (job.everyDatabase() && !namesEachDatabase(job.file)) {
        refuse(tr("Il file del backup di tutti i database deve contenere {database}, perché ognuno sia scritto in "
                  "un file suo."));
        return std::nullopt;
    }
    const std::optional<ScheduleWhen> when = whenOfForm();
    if (!when)
        return std::nullopt;
    Schedule schedule{.name = exactUtf8(ui->scheduleNameEdit->text()), .when = *when, .command = {places_.program}};
    const std::vector<std::string> words = commandLineOf(job);
    schedule.command.insert(schedule.command.end(), words.begin(), words.end());
    return schedule;
}

void SchedulesDialog::addSchedule()
{
    const std::optional<Schedule> schedule = scheduleOfForm();
    if (!schedule)
        return;
    const ScheduleStore::Started started = places_.store->add(*schedule);
    showSchedules();
    const QString name = QString::fromStdString(schedule->name);
    ui->scheduleNameEdit->clear();
    modalWindows().message(
        ModalWindows::MessageKind::Information, tr("Pianificazione"),
        started == ScheduleStore::Started::Now
            ? tr("La pianificazione «%1» è stata aggiunta.").arg(name)
            : tr("La pianificazione «%1» è stata aggiunta: partirà dal prossimo accesso di questo utente, perché "
                 "ora il suo gestore dei servizi non è in funzione.")
                  .arg(name));
}

void SchedulesDialog::removeSelectedSchedule()
{
    const QList<QTableWidgetItem*> selected = ui->schedulesTable->selectedItems();
    if (selected.isEmpty())
        return;
    const QString name = ui->schedulesTable->item(selected.first()->row(), 0)->text();
    if (!modalWindows().confirmRemoveSchedule(name))
        return;
    places_.store->remove(exactUtf8(name));
    showSchedules();
}

} // namespace quorvane
