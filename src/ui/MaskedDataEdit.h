#pragma once

#include "ui/DataEdit.h"

namespace quorvane {

// The password edit: every character shown as the same mask character.
// Neither the clear text nor the stored protected form can be copied, dragged
// out, or read through a tooltip or the accessibility interface. A row whose
// stored password cannot be undone on this machine shows an empty edit that
// asks for the password again.
class MaskedDataEdit : public DataEdit {
    Q_OBJECT
public:
    explicit MaskedDataEdit(QWidget* parent = nullptr);

    static QString unreadablePlaceholder();

protected:
    QString rowValue() override;
};

} // namespace quorvane
