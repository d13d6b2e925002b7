#include "public/PublicAccountTypeViewCell.h"

#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include "ui_PublicAccountTypeViewCell.h"

#include <QLabel>

namespace {
constexpr int kTiles = 4;
constexpr int kTileSide = 19;
}

PublicAccountTypeViewCell::PublicAccountTypeViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("PublicAccountTypeViewCell"), parent)
    , m_ui(std::make_unique<Ui::PublicAccountTypeViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->labTitle);
    PlainText::apply(m_ui->labNum);
    m_ui->imgHead->setAttribute(Qt::WA_StyledBackground);
}

PublicAccountTypeViewCell::~PublicAccountTypeViewCell() = default;

QLabel *PublicAccountTypeViewCell::labTitle() const { return m_ui->labTitle; }
QWidget *PublicAccountTypeViewCell::imgHead() const { return m_ui->imgHead; }
QLabel *PublicAccountTypeViewCell::labNum() const { return m_ui->labNum; }

QList<ImageView *> PublicAccountTypeViewCell::tiles() const
{
    return m_ui->imgHead->findChildren<ImageView *>(QString(), Qt::FindDirectChildrenOnly);
}

void PublicAccountTypeViewCell::SetCellHeadImage(const QList<PublicAccount> &apps)
{
    // A row filled again shows one mosaic, not one over the other.
    qDeleteAll(tiles());
    static const QPoint origins[kTiles] = {{3, 3}, {25, 3}, {3, 25}, {25, 25}};
    for (int i = 0; i < kTiles; ++i) {
        auto *tile = new ImageView(m_ui->imgHead);
        tile->setGeometry(QRect(origins[i], QSize(kTileSide, kTileSide)));
        tile->setCornerRadius(3);
        tile->setContentMode(ImageView::ScaleAspectFill);
        if (apps.size() > i)
            ImageLoader::sharedManager().setImageWithURL(
                tile, FileAddress::absoluteUrl(apps.at(i).headImg().value_or(QString())), QStringLiteral("empty_photo"));
        else
            tile->setImage(ImageNamed::image(QStringLiteral("empty_photo"), tile->size()));
        tile->show();
    }
}
