/*
 * Shows one news article in a row whose views come from a generated layout, with the summary
 * stripped of spaces and cut to a two-line height.
 */
#include "public/BillboardTableViewCell.h"

#include "platform/ImageLoader.h"
#include "public/CellText.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"

#include "ui_BillboardTableViewCell.h"

#include <QLabel>

// The identifier given to the base class has to equal the one ArticleFeed dequeues with, or rows
// would not be found for reuse.
BillboardTableViewCell::BillboardTableViewCell(QWidget *parent)
    : TableViewCell(QStringLiteral("BillboardTableViewCell"), parent)
    , m_ui(std::make_unique<Ui::BillboardTableViewCell>())
{
    m_ui->setupUi(this);
    PlainText::apply(m_ui->labContent);
    PlainText::elideTail(m_ui->labContent);
    PlainText::apply(m_ui->labDigest);
    m_ui->image->setContentMode(ImageView::ScaleAspectFill);
    // The summary shows whole lines only: two of them.
    QFont font = m_ui->labDigest->font();
    font.setPixelSize(12);
    m_ui->labDigest->setFont(font);
    // The height depends on the font, so it is computed after the pixel size is set. It is rounded
    // up: a line of 16.3 gives 32.6 for two and so 33.
    m_ui->labDigest->resize(m_ui->labDigest->width(), CellText::linesHeight(font, 2));
}

// Defined here because the unique_ptr needs the complete layout class, which the header only
// declares.
BillboardTableViewCell::~BillboardTableViewCell() = default;

ImageView *BillboardTableViewCell::image() const { return m_ui->image; }
QLabel *BillboardTableViewCell::labContent() const { return m_ui->labContent; }
QLabel *BillboardTableViewCell::labDigest() const { return m_ui->labDigest; }

QString BillboardTableViewCell::digestOf(const QString &description)
{
    // Only plain spaces and line feeds go, so "a b\nc" becomes "abc"; tabs and full-width spaces
    // stay.
    QString digest = description;
    digest.remove(QLatin1Char(' '));
    digest.remove(QLatin1Char('\n'));
    return digest;
}

// Sets all three views each time, since a reused row still holds its former article; a missing
// title or description leaves its label empty.
void BillboardTableViewCell::setArticle(const QVariantMap &article)
{
    ImageLoader::sharedManager().setImageWithURL(m_ui->image, article.value(QStringLiteral("PicUrl")).toString(),
                                                 QStringLiteral("empty_photo"));
    m_ui->labContent->setText(article.value(QStringLiteral("Title")).toString());
    m_ui->labDigest->setText(digestOf(article.value(QStringLiteral("Description")).toString()));
}
