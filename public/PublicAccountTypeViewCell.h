#pragma once

#include "data/store/PublicAccount.h"
#include "platform/TableView.h"

#include <QList>

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class PublicAccountTypeViewCell;
}

// A category row of the public-account lists, loaded from the layout
// "PublicAccountTypeViewCell": the category's name, the number of its applications
// and a two-by-two mosaic of the first four of their icons.
class PublicAccountTypeViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit PublicAccountTypeViewCell(QWidget *parent = nullptr);
    ~PublicAccountTypeViewCell() override;

    QLabel *labTitle() const;
    QWidget *imgHead() const;
    QLabel *labNum() const;

    // Builds the mosaic anew: four tiles of 19 x 19 points, the icons of the first
    // four applications, the placeholder where there are fewer.
    void SetCellHeadImage(const QList<PublicAccount> &apps);
    // The tiles shown now, in their order.
    QList<ImageView *> tiles() const;

private:
    std::unique_ptr<Ui::PublicAccountTypeViewCell> m_ui;
};
