#pragma once

#include "platform/TableView.h"

#include <memory>

class LayoutConstraint;
class QLabel;
namespace Ui {
class PersonalCenterTableViewCell;
}

// The small list cell of the "me" tab and of the lists that share its look: a title
// label, placed from the left by labelconstraint (counted from the cell's 8-point
// margin, so the layout's title at x 15 has the constant 7). Built in code it is a plain cell;
// fromLayout() loads the interface layout that supplies the title label.
class PersonalCenterTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit PersonalCenterTableViewCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);
    ~PersonalCenterTableViewCell() override;

    // A cell from the layout "PersonalCenterTableViewCell", with its outlets set.
    static PersonalCenterTableViewCell *fromLayout(QWidget *parent = nullptr);

    // nullptr for a cell built in code.
    QLabel *titleLabel() const { return m_titleLabel; }
    LayoutConstraint *labelconstraint() const { return m_labelconstraint; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::PersonalCenterTableViewCell> m_ui;
    QLabel *m_titleLabel = nullptr;
    LayoutConstraint *m_labelconstraint = nullptr;
};
