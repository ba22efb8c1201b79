#include "connections/SavedConnectionLookup.h"

#include "connections/DescriptionMatch.h"
#include "connections/SavedConnectionsStore.h"
#include "connections/SavedConnectionsTable.h"
#include "connections/Wipe.h"

namespace quorvane {

std::optional<SavedConnection> SavedConnectionLookup::find(const std::string& tablePath, const std::string& description)
{
    if (std::optional<SavedConnection> row = throughIndex(tablePath, description))
        return row;
    SavedConnectionsTable table;
    table.setFileName(tablePath);
    table.setReadOnly(true);
    table.open();
    if (!table.lookupByDescription(description))
        return std::nullopt;
    return table.current();
}

// The record found must carry the description itself, as the lookup's last
// check asks; one that is only admitted (another letter's case outside
// ASCII) makes the lookup find nothing, which is left to the whole reading.
std::optional<SavedConnection> SavedConnectionLookup::throughIndex(const std::string& tablePath,
                                                                   const std::string& description)
{
    if (description.find('*') != std::string::npos)
        return std::nullopt;
    SavedConnectionsStore store(tablePath, true, SavedConnectionsTable::kTableLockByte,
                                SavedConnectionsTable::kLockPatience);
    if (!store.missingColumn().empty())
        return std::nullopt;
    std::optional<std::string> found = store.firstAdmittedThroughIndex(DescriptionMatch(description));
    if (!found)
        return std::nullopt;
    struct WipedAtEnd {
        std::string& bytes;
        // The record may hold a password stored in clear.
        ~WipedAtEnd() { wipe(bytes); }
    } wiped{*found};
    if (!DescriptionMatch::sameIgnoringAsciiCase(store.description(*found), description))
        return std::nullopt;
    return store.connection(*found, *found, nullptr);
}

} // namespace quorvane
