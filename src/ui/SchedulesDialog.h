#pragma once

#include "jobs/BackupJob.h"
#include "jobs/Schedule.h"

#include <QDialog>

#include <array>
#include <optional>
#include <string>

class QCheckBox;

namespace quorvane {

namespace Ui {
class SchedulesDialog;
}
struct SchedulePlaces;

// "Pianifica…": a new schedule of the backup of one database, or of every
// database, through one saved connection (its name, when, kind, file
// template with its words, options and retention), and this user's
// schedules as the platform tells them, with their next run and last
// result, one of which can be removed. What it adds is the job's exact
// command line, as the unattended run's own table writes it, kept where
// the platform keeps scheduled work (see ScheduleStore).
//
// The platform's tools are quick and run on the window's thread (on
// Windows schtasks asks for the account's password in a console of its
// own). Each handler says its failures in a message box of its own.
class SchedulesDialog : public QDialog {
    Q_OBJECT
public:
    // `places` must hold a store and outlive the dialog. `database`: the
    // one selected on the page, if any; without it only every database
    // can be chosen.
    SchedulesDialog(const SchedulePlaces& places, std::string description, std::optional<std::string> database,
                    QWidget* parent = nullptr);
    ~SchedulesDialog() override;

private:
    void offerKinds();
    void connectControls();
    void showSchedules();
    void addSchedule();
    void removeSelectedSchedule();
    void insertWord(const QString& word);
    // Monday first.
    std::array<QCheckBox*, 7> dayBoxes() const;
    // The form's values; nothing, and the reason said, when they make no
    // schedule.
    std::optional<Schedule> scheduleOfForm();
    std::optional<ScheduleWhen> whenOfForm();
    BackupJob jobOfForm() const;
    BackupKind chosenKind() const;
    void refuse(const QString& text);

    Ui::SchedulesDialog* ui;
    const SchedulePlaces& places_;
    std::string description_;
    std::optional<std::string> database_;
};

} // namespace quorvane
