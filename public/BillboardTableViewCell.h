#pragma once

#include "platform/TableView.h"

#include <QVariantMap>

#include <memory>

class ImageView;
class QLabel;
namespace Ui {
class BillboardTableViewCell;
}

// A news row, loaded from the layout "BillboardTableViewCell": the article's
// picture, its title and its summary.
class BillboardTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    explicit BillboardTableViewCell(QWidget *parent = nullptr);
    ~BillboardTableViewCell() override;

    ImageView *image() const;
    QLabel *labContent() const;
    QLabel *labDigest() const;

    // "PicUrl" (a whole address; "empty_photo" until it comes), "Title", and
    // "Description" without its spaces and line feeds.
    void setArticle(const QVariantMap &article);
    static QString digestOf(const QString &description);

private:
    std::unique_ptr<Ui::BillboardTableViewCell> m_ui;
};
