#include "ui/DataSource.h"

#include "connections/SavedConnectionsTable.h"
#include "ui/DataLink.h"
#include "ui/ErrorReportingApplication.h"
#include "ui/ModalWindows.h"

#include <algorithm>

namespace quorvane {

DataSource::DataSource(QObject* parent) : QObject(parent) {}

DataSource::~DataSource()
{
    if (table_)
        table_->DataChanged = nullptr;
}

void DataSource::setTable(SavedConnectionsTable* table)
{
    if (table_)
        table_->DataChanged = nullptr;
    table_ = table;
    if (table_)
        table_->DataChanged = [this] { tableChanged(); };
    tableChanged();
}

void DataSource::tableChanged() { emit dataChanged(); }

bool DataSource::active() const { return table_ && table_->active(); }

bool DataSource::canModify() const { return table_ && table_->canModify(); }

bool DataSource::editing() const
{
    return table_ && (table_->state() == SavedConnectionsTable::State::Edit ||
                      table_->state() == SavedConnectionsTable::State::Insert);
}

void DataSource::addLink(DataLink* link) { links_.push_back(link); }

void DataSource::removeLink(DataLink* link) { std::erase(links_, link); }

void DataSource::updateRecord()
{
    // A copy: writing may make a control re-register (it never does today,
    // but a write must not pull the vector from under the loop).
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links)
        link->updateData();
}

void DataSource::discardTyping()
{
    const std::vector<DataLink*> links = links_;
    for (DataLink* link : links)
        link->discardTyping();
}

void DataSource::edit()
{
    if (!editing())
        table_->edit();
}

// Moving on saves a changed row: what was typed goes into it first.
void DataSource::first()
{
    updateRecord();
    table_->first();
}

void DataSource::prior()
{
    updateRecord();
    table_->prior();
}

void DataSource::next()
{
    updateRecord();
    table_->next();
}

void DataSource::last()
{
    updateRecord();
    table_->last();
}

void DataSource::moveTo(int index)
{
    updateRecord();
    table_->moveTo(index);
}

void DataSource::insert()
{
    updateRecord();
    table_->insert();
}

void DataSource::append()
{
    updateRecord();
    table_->append();
}

void DataSource::post()
{
    updateRecord();
    table_->post();
}

void DataSource::cancel()
{
    discardTyping();
    table_->cancel();
}

void DataSource::refresh()
{
    updateRecord();
    table_->refresh();
}

bool DataSource::removeAfterConfirmation()
{
    if (!ErrorReportingApplication::instance()->modalWindows().confirmDelete())
        return false;
    discardTyping();
    table_->remove();
    return true;
}

} // namespace quorvane
