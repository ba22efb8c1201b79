#pragma once

#include <QPointer>
#include <QWidget>

#include <array>

class QToolButton;

namespace quorvane {

class DataSource;

// Ten buttons in one row that move through the data source's table and
// change it: First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel,
// Refresh. They share the navigator's width, take no keyboard focus, and each
// is enabled only when its action makes sense in the table's state. Delete
// asks for confirmation first.
class DataNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit DataNavigator(QWidget* parent = nullptr);

    void bind(DataSource* source);

    QToolButton* button(Button which) const { return buttons_[which]; }
    // The button's name, as its tooltip and accessible name give it.
    static QString buttonName(Button which);

protected:
    void changeEvent(QEvent* event) override;

private:
    void press(Button which);
    void followTable();
    void drawIcons();

    QPointer<DataSource> source_;
    std::array<QToolButton*, ButtonCount> buttons_{};
};

} // namespace quorvane
