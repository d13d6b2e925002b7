#pragma once

#include <QFont>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

// Geometry of the public-account cards as pure functions of the screen width W and
// the measured texts. Each card is a picture inset 6 points from the row's edges;
// frames are (x, y, width, height) within the parent each field names. The chat list
// sizes its rows with the same heights.
namespace PublicCardLayout {

// One-article news: the whole row.
constexpr qreal kSingleNewsHeight = 299;
// News with several articles: n articles make a row of 60 n + 108.
qreal multipleNewsHeight(int articles);
// A link: its title's height plus 76, in whole points.
qreal urlHeight(qreal titleHeight);
// A sign-for notice: its text's height plus 56, in whole points.
qreal signHeight(qreal textHeight);
// The widths the link title and the notice text are laid out in.
qreal urlTitleWidth(qreal W);
qreal signTextWidth(qreal W);

struct SingleNews
{
    QRectF allcontent; // in the row
    QRectF card; // in the row
    QRectF title, time, picture, content, look; // in the card
};
SingleNews singleNews(qreal W);

struct MultipleNews
{
    QRectF allcontent; // in the row
    QRectF card; // in the row
    QRectF bigButton; // in the row
    QRectF bigPicture; // in the card
    QRectF bigLabel; // in the big picture
    QList<QRectF> rows; // articles 1 to n - 1, in the card
    QList<QRectF> rowButtons; // the same frames, in the row
    QRectF rowSeparator, rowTitle, rowPicture; // in each article row
};
MultipleNews multipleNews(qreal W, int articles);

struct Url
{
    qreal height = 0;
    QRectF allcontent; // in the row
    QRectF card; // in allcontent
    QRectF title, author, time, look; // in the card
};
Url url(qreal W, qreal titleHeight);

struct Sign
{
    qreal height = 0;
    QRectF allcontent; // in the row
    QRectF card; // in allcontent
    QRectF title, signBox, time; // in the card
};
Sign sign(qreal W, const QSizeF &textSize);

// The cards' title face: asked for by its name, a bold face where it is missing.
QFont titleFont(int pixelSize);
// The system font at a pixel size.
QFont systemFont(int pixelSize);

} // namespace PublicCardLayout
