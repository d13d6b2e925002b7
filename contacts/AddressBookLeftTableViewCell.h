#pragma once

#include "platform/TableView.h"

#include <memory>

class QLabel;
namespace Ui {
class AddressBookLeftTableViewCell;
}

// A unit row of the directory drawer pane, loaded from the layout
// "AddressBookLeftTableViewCell": the kind label and the name with the member count.
class AddressBookLeftTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit AddressBookLeftTableViewCell(QWidget *parent = nullptr);
    ~AddressBookLeftTableViewCell() override;

    QLabel *typeLabel() const;
    QLabel *nameLabel() const;
    // The row's own background, behind the labels.
    QWidget *contentView() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::AddressBookLeftTableViewCell> m_ui;
    QWidget *m_content;
};
