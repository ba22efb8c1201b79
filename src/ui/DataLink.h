#pragma once

namespace quorvane {

// A control bound to a data source that may hold text the user typed but has
// not yet written into the row. The data source asks every such control to
// write it before the row is saved or left, and to drop it before the change
// is cancelled or the row deleted, so that buttons which take no focus (the
// navigator's) act on what the user sees.
class DataLink {
public:
    virtual ~DataLink() = default;

    // Writes the text typed into the control into the current row; throws
    // the table's error when the row refuses it, keeping the text.
    virtual void updateData() = 0;
    // Forgets the text typed and shows the row's value again.
    virtual void discardTyping() = 0;
};

} // namespace quorvane
