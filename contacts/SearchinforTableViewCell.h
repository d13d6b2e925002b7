#pragma once

#include "platform/TableView.h"

#include <QVariantMap>

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class SearchinforTableViewCell;
}

// The person row of the server's people results: head image, "name(kind)" and
// "unit/major". The lists fill it (fillPerson does it the way every such list does);
// it adds no behaviour of its own.
class SearchinforTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    // A cell loaded from the layout "SearchinforTableViewCell".
    explicit SearchinforTableViewCell(QWidget *parent = nullptr);
    ~SearchinforTableViewCell() override;

    ImageView *headImage() const;
    QLabel *nameLabel() const;
    QLabel *detailLabel() const;

    // A person record of "findUser": "userName(教职工)" for type "T", else
    // "userName(学生)"; "dept/profName" (a missing value shows empty); the head image
    // under the address rule, clipped to a radius of 8, "empty_photo" until it comes.
    void fillPerson(const QVariantMap &person);
    // "教职工" for "T", "学生" for any other type.
    static QString kindOf(const QVariantMap &person);

private:
    std::unique_ptr<Ui::SearchinforTableViewCell> m_ui;
};
