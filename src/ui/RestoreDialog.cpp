#include "ui/RestoreDialog.h"

#include "errors/DatabaseError.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ExactUtf8.h"
#include "ui/ModalWindows.h"
#include "ui/ReportFailures.h"
#include "ui/ServerWorkReport.h"
#include "ui/ShownText.h"
#include "ui_RestoreDialog.h"

#include <QFont>
#include <QTreeWidgetItem>

#include <algorithm>

namespace quorvane {
namespace {

const QString kHistoryFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kShownFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");

// The server's own clock, as its history writes it: shown and sent back as
// it is, in no time zone of this machine.
QDateTime momentOf(const std::string& text)
{
    QDateTime when = QDateTime::fromString(QString::fromStdString(text), kHistoryFormat);
    when.setTimeSpec(Qt::UTC);
    return when;
}

QString kindName(BackupKind kind)
{
    switch (kind) {
    case BackupKind::Differential:
        return RestoreDialog::tr("Differenziale");
    case BackupKind::Log:
        return RestoreDialog::tr("Log");
    case BackupKind::Full:
        break;
    }
    return RestoreDialog::tr("Completo");
}

constexpr int kSetRole = Qt::UserRole;

} // namespace

RestoreDialog::RestoreDialog(ServerSession& session, std::string database, QWidget* parent)
    : QDialog(parent), ui(new Ui::RestoreDialog), session_(session), database_(std::move(database))
{
    ui->setupUi(this);
    const QString name = shownText(database_);
    setWindowTitle(tr("Ripristino di %1").arg(name));
    ui->sameRadio->setText(tr("Sostituendo %1: i dati che contiene ora andranno persi").arg(name));
    ui->newNameEdit->setText(tr("%1_ripristino").arg(shownText(database_)));
    ui->setsList->setColumnWidth(0, 48);
    ui->setsList->setColumnWidth(1, 150);
    ui->setsList->setColumnWidth(2, 100);
    ui->pointEdit->setEnabled(false);
    ui->restoreButton->setEnabled(false);
    connect(ui->setsList, &QTreeWidget::itemSelectionChanged, this,
            [this] { reportFailures([this] { rowChosen(); }); });
    connect(ui->pointEdit, &QDateTimeEdit::dateTimeChanged, this, [this] { reportFailures([this] { replan(); }); });
    for (QRadioButton* radio : {ui->historyRadio, ui->fileRadio, ui->newRadio, ui->sameRadio})
        connect(radio, &QRadioButton::toggled, this, [this] { reportFailures([this] { replan(); }); });
    for (QLineEdit* edit : {ui->fileEdit, ui->newNameEdit})
        connect(edit, &QLineEdit::textChanged, this, [this] { updateButton(); });
    connect(ui->restoreButton, &QPushButton::clicked, this, [this] { reportFailures([this] { confirmAndAccept(); }); });
    connect(ui->closeButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(&session_, &ServerSession::workEnded, this, &RestoreDialog::workEnded);
    ui->planLabel->setText(tr("Lettura dei backup registrati in corso…"));
    if (!session_.readBackupSets(database_))
        ui->planLabel->setText(tr("Il server è occupato: i backup registrati non si possono leggere ora."));
}

RestoreDialog::~RestoreDialog() { delete ui; }

void RestoreDialog::workEnded(const ServerWork& work, const ServerWorkOutcome& outcome)
{
    if (work.kind != ServerWorkKind::BackupSets || work.database != database_)
        return;
    reportFailures([&] {
        if (const BackupSetsListed* listed = outcome.as<BackupSetsListed>()) {
            sets_ = listed->sets;
            showSets();
            return;
        }
        // A history that cannot be read leaves a file typed by hand.
        const WorkFailed* failed = outcome.as<WorkFailed>();
        ui->planLabel->setText(
            failed
                ? tr("I backup registrati non si possono leggere: %1").arg(serverFailureText(failed->error.failure()))
                : tr("I backup registrati non sono stati letti."));
        ui->fileRadio->setChecked(true);
        ui->historyRadio->setEnabled(false);
    });
}

// Newest first: the backup one wants back is most often the latest.
void RestoreDialog::showSets()
{
    ui->setsList->clear();
    for (std::size_t n = sets_.size(); n-- > 0;) {
        const BackupSetRecord& set = sets_[n];
        auto* item = new QTreeWidgetItem(ui->setsList);
        item->setText(1, momentOf(set.finished).toString(kShownFormat));
        item->setText(2, kindName(set.kind));
        item->setText(3, set.files.empty() ? QString() : shownText(set.files.front()));
        item->setToolTip(3, item->text(3));
        item->setData(0, kSetRole, static_cast<qulonglong>(n));
    }
    if (sets_.empty()) {
        ui->planLabel->setText(tr("Il server non ha registrato alcun backup di %1 su file.").arg(shownText(database_)));
        ui->fileRadio->setChecked(true);
        ui->historyRadio->setEnabled(false);
        return;
    }
    // A moment between two backups needs the log backups; without any, the
    // backup chosen in the list is the moment.
    const bool logs =
        std::any_of(sets_.begin(), sets_.end(), [](const BackupSetRecord& set) { return set.kind == BackupKind::Log; });
    const auto firstFull = std::find_if(sets_.begin(), sets_.end(),
                                        [](const BackupSetRecord& set) { return set.kind == BackupKind::Full; });
    if (firstFull != sets_.end())
        ui->pointEdit->setDateTimeRange(momentOf(firstFull->finished), momentOf(sets_.back().finished));
    ui->pointEdit->setEnabled(logs);
    ui->pointEdit->setDateTime(momentOf(sets_.back().finished));
    replan();
}

void RestoreDialog::rowChosen()
{
    const QList<QTreeWidgetItem*> chosen = ui->setsList->selectedItems();
    if (chosen.isEmpty())
        return;
    const auto n = static_cast<std::size_t>(chosen.front()->data(0, kSetRole).toULongLong());
    ui->historyRadio->setChecked(true);
    const QDateTime when = momentOf(sets_.at(n).finished);
    if (ui->pointEdit->dateTime() == when)
        replan();
    else
        ui->pointEdit->setDateTime(when);
}

// The latest backup's end is as far as the backups go: no moment to stop
// at, so that backups that ended within that same second all count.
std::optional<std::string> RestoreDialog::chosenMoment() const
{
    if (sets_.empty() || ui->pointEdit->dateTime() == momentOf(sets_.back().finished))
        return std::nullopt;
    return exactUtf8(ui->pointEdit->dateTime().toString(kHistoryFormat));
}

bool RestoreDialog::fromHistory() const { return ui->historyRadio->isChecked() && !sets_.empty(); }

// The backups the moment needs, worked out as the restore itself will.
void RestoreDialog::replan()
{
    plan_.reset();
    if (fromHistory()) {
        try {
            plan_ = planRestore(database_, sets_, chosenMoment());
            ui->planLabel->setText(
                tr("Da ripristinare: %n backup, segnati con ✓.", nullptr, static_cast<int>(plan_->sets.size())));
        } catch (const DatabaseError& e) {
            ui->planLabel->setText(serverFailureText(e.failure()));
        }
    }
    markPlan();
    updateButton();
}

void RestoreDialog::markPlan()
{
    for (int row = 0; row < ui->setsList->topLevelItemCount(); ++row) {
        QTreeWidgetItem* item = ui->setsList->topLevelItem(row);
        const auto n = static_cast<std::size_t>(item->data(0, kSetRole).toULongLong());
        const bool used = plan_ && std::any_of(plan_->sets.begin(), plan_->sets.end(),
                                               [&](const BackupSetRecord& s) { return s.id == sets_[n].id; });
        item->setText(0, used ? QStringLiteral("✓") : QString());
        QFont font = item->font(1);
        font.setBold(used);
        for (int column = 0; column < 4; ++column)
            item->setFont(column, font);
    }
}

void RestoreDialog::updateButton()
{
    const bool source = fromHistory() ? plan_.has_value() : !ui->fileEdit->text().trimmed().isEmpty();
    const bool target = ui->sameRadio->isChecked() || !ui->newNameEdit->text().trimmed().isEmpty();
    ui->restoreButton->setEnabled(source && target);
}

// The database's current data go: only once the user has said so.
void RestoreDialog::confirmAndAccept()
{
    if (ui->sameRadio->isChecked() &&
        !modalWindows().confirm(tr("Sostituire il database %1 con il backup? I dati che contiene ora andranno persi.")
                                    .arg(shownText(database_))))
        return;
    accept();
}

RestoreJob RestoreDialog::job() const
{
    RestoreJob job;
    job.replace = ui->sameRadio->isChecked();
    job.database = job.replace ? database_ : exactUtf8(ui->newNameEdit->text().trimmed());
    if (fromHistory()) {
        job.from = RestoreSource::History;
        job.source = database_;
        job.stopAt = chosenMoment();
    } else {
        job.source = exactUtf8(ui->fileEdit->text().trimmed());
    }
    return job;
}

} // namespace quorvane
