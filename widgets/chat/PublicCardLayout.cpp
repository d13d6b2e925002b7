/*
 * Computes card heights and frames from the screen width, the article count and measured text
 * sizes, keeping no state. The height functions are called again by the frame functions, so a
 * row's height and the card drawn in it come from one formula. Changing a height constant means
 * checking the frames that end near the card's bottom edge.
 */
#include "widgets/chat/PublicCardLayout.h"

#include <cmath>

namespace PublicCardLayout {

namespace {
// The card sits this far inside the row, and its content this far inside the card.
constexpr qreal kInset = 6;
// Each further article of a news card takes a row of this height.
constexpr qreal kArticleRow = 60;
} // namespace

qreal multipleNewsHeight(int articles)
{
    // Three articles give 288: a card of 276 with 6 above and 6 below it. The count includes the
    // first article, the one with the big picture.
    return kArticleRow * articles + 108;
}

qreal urlHeight(qreal titleHeight)
{
    // The card gets the title height plus 64, and the last line ends at plus 58, leaving 6 below
    // it. A title of 17.6 gives 93.6, cut to 93.
    return std::trunc(titleHeight + 76);
}

qreal signHeight(qreal textHeight)
{
    return std::trunc(textHeight + 56);
}

qreal urlTitleWidth(qreal W)
{
    return W - 24;
}

qreal signTextWidth(qreal W)
{
    // Leaves room for the 65-wide sign box. At W 320 the text gets 225 and ends at 231 in the
    // card, and the box starts at 237.
    return W - 30 - 65;
}

SingleNews singleNews(qreal W)
{
    SingleNews f;
    f.allcontent = QRectF(0, 0, W, kSingleNewsHeight);
    f.card = QRectF(kInset, kInset, W - 12, 287);
    f.title = QRectF(kInset, 6, W - 24, 20);
    f.time = QRectF(kInset, 32, W - 24, 20);
    f.picture = QRectF(kInset, 58, W - 24, 150);
    f.content = QRectF(kInset, 214, W - 24, 35);
    f.look = QRectF(kInset, 255, W - 24, 20);
    return f;
}

MultipleNews multipleNews(qreal W, int articles)
{
    MultipleNews f;
    // A negative count is treated as none, which still gives a row of 108.
    const int n = std::max(0, articles);
    f.allcontent = QRectF(0, 0, W, multipleNewsHeight(n));
    f.card = QRectF(kInset, kInset, W - 12, kArticleRow * n + 96);
    const qreal wc = f.card.width();
    f.bigButton = QRectF(kInset, kInset, wc - 12, 150);
    f.bigPicture = QRectF(kInset, kInset, wc - 12, 150);
    f.bigLabel = QRectF(0, 120, f.bigPicture.width(), 30);
    for (int i = 1; i < n; ++i) {
        // The first row starts at 156, where the big picture ends (6 + 150), and the next at 216.
        // The last row ends exactly at the card's bottom edge.
        const QRectF row(kInset, 156 + kArticleRow * (i - 1), wc - 12, kArticleRow);
        f.rows.append(row);
        // The phone puts the row's button at the row's frame in the cell itself.
        f.rowButtons.append(row);
    }
    const qreal rowWidth = wc - 12;
    f.rowSeparator = QRectF(0, 1, rowWidth, 1);
    f.rowTitle = QRectF(0, 0, rowWidth - 50, kArticleRow);
    f.rowPicture = QRectF(rowWidth - 50, 6, 50, 50);
    return f;
}

Url url(qreal W, qreal h)
{
    Url f;
    f.height = urlHeight(h);
    f.allcontent = QRectF(0, 0, W, f.height);
    f.card = QRectF(kInset, kInset, W - 12, f.height - 12);
    const qreal wc = f.card.width();
    f.title = QRectF(kInset, 6, wc - 12, h);
    f.author = QRectF(kInset, h + 12, wc / 2, 20);
    // Ends 6 points before the card's right edge: at W 320 the card is 308 wide and this frame
    // runs from 148 to 302.
    f.time = QRectF(wc / 2 - 6, h + 12, wc / 2, 20);
    f.look = QRectF(kInset, h + 38, wc, 20);
    return f;
}

Sign sign(qreal W, const QSizeF &text)
{
    Sign f;
    f.height = signHeight(text.height());
    f.allcontent = QRectF(0, 0, W, f.height);
    f.card = QRectF(kInset, kInset, W - 12, f.height - 12);
    const qreal wc = f.card.width();
    const qreal hc = f.card.height();
    f.title = QRectF(kInset, 6, text.width(), text.height());
    f.signBox = QRectF(wc - 71, (hc - 35) / 2, 65, 35);
    f.time = QRectF(kInset, text.height() + 12, 200, 20);
    return f;
}

QFont titleFont(int pixelSize)
{
    QFont font(QStringLiteral("TrebuchetMS-Bold"));
    font.setWeight(QFont::Bold);
    font.setPixelSize(pixelSize);
    return font;
}

QFont systemFont(int pixelSize)
{
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace PublicCardLayout
