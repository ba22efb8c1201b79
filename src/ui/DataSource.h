#pragma once

#include <QObject>

#include <vector>

namespace quorvane {

class DataLink;
class SavedConnectionsTable;

// The bridge between the saved-connections table and the controls bound to
// it. The table knows nothing of Qt: the data source follows its changes
// (rows, current row, values, state) and tells the controls through
// dataChanged(). The controls act on the table through it, so that text typed
// into one control is written into the row before the row is saved or left.
//
// Every action throws the table's error; the control that called it reports
// it (see reportFailures).
class DataSource : public QObject {
    Q_OBJECT
public:
    explicit DataSource(QObject* parent = nullptr);
    ~DataSource() override;

    void setTable(SavedConnectionsTable* table);
    SavedConnectionsTable* table() const { return table_; }

    bool active() const;
    bool canModify() const;
    // A row is being edited or inserted.
    bool editing() const;

    void addLink(DataLink* link);
    void removeLink(DataLink* link);
    // Every bound control writes what was typed into it into the row.
    void updateRecord();
    // Every bound control forgets what was typed into it.
    void discardTyping();

    // The first change typed into a control: starts editing the current row,
    // or appends a new one when the table presents none.
    void edit();

    void first();
    void prior();
    void next();
    void last();
    void moveTo(int index);
    void insert();
    void append();
    void post();
    void cancel();
    void refresh();
    // Asks "Delete record?" and deletes the current row on OK; false when
    // the user kept it.
    bool removeAfterConfirmation();

signals:
    // Anything a bound control shows may have changed.
    void dataChanged();

private:
    void tableChanged();

    SavedConnectionsTable* table_ = nullptr;
    std::vector<DataLink*> links_;
};

} // namespace quorvane
