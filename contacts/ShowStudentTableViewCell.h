#pragma once

#include "platform/TableView.h"

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class ShowStudentTableViewCell;
}

// The person row of the students lists and of the address-book tab: a round head
// image and the name. The lists fill it; selection is the table's.
class ShowStudentTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    // A cell loaded from the layout "ShowStudentTableViewCell".
    explicit ShowStudentTableViewCell(QWidget *parent = nullptr);
    ~ShowStudentTableViewCell() override;

    ImageView *userimage() const;
    QLabel *username() const;

private:
    std::unique_ptr<Ui::ShowStudentTableViewCell> m_ui;
};
