/*
 * Computes where the parts of a chat row lie, without touching any widget or keeping state. The
 * message is first reduced to a content kind, bubbleSize pads the measured text or takes the fixed
 * picture size, and sendCell or receiveCell places everything around that bubble. Text, picture
 * and sound mark are relative to the bubble, the other frames to the row, so the two kinds must
 * not be mixed.
 */
#include "widgets/chat/MessageCellLayout.h"

#include "data/store/Message.h"

#include <algorithm>
#include <cmath>

namespace MessageCellLayout {

namespace {
// A picture bubble's size and the picture's side within it.
constexpr qreal kPictureBubbleWidth = 154;
constexpr qreal kPictureBubbleHeight = 150;
constexpr qreal kPictureSide = 134;
// The room a bubble's text leaves: head image, margins and the send-state mark.
constexpr qreal kTextRoom = 140;
} // namespace

bool showsTimeLabel(
    const std::optional<QDateTime> &time, const std::optional<QDateTime> &previousTime, bool hasPrevious)
{
    if (!hasPrevious)
        return true;
    if (!time || !previousTime || !time->isValid() || !previousTime->isValid())
        return false;
    // A gap of exactly 30000 ms shows the time; an earlier date gives a negative gap and fails the
    // test.
    return previousTime->msecsTo(*time) >= kTimeLabelGapMs;
}

bool showsTimeLabel(std::optional<qint64> msecs, std::optional<qint64> previousMsecs)
{
    // There is no first-row case here: a missing previous time answers false, so the caller
    // decides about the first row itself.
    return msecs && previousMsecs && *msecs - *previousMsecs >= kTimeLabelGapMs;
}

bool showsTimeLabel(const Message &message, const Message *previous)
{
    // The third argument keeps "no row above" (time shown) apart from "row above without a time"
    // (none shown).
    return showsTimeLabel(message.update_time(), previous ? previous->update_time() : std::nullopt, previous != nullptr);
}

namespace {
// Where the head image lies in a row without a sender's name.
qreal plainHeadImageTop(bool showTime)
{
    return showTime ? 30 : 10;
}
} // namespace

qreal nameRoom(bool showTime, bool showName)
{
    // Without a time label 15 - 10 gives 5; with one, 15 - 30 is negative and is clamped to 0.
    return showName ? std::max<qreal>(0, kNameHeight - plainHeadImageTop(showTime)) : 0;
}

qreal headImageTop(bool showTime, bool showName)
{
    return plainHeadImageTop(showTime) + nameRoom(showTime, showName);
}

Content contentOf(const Message &message)
{
    const QString media = message.mediaType().value_or(QString());
    if (media == QLatin1String("picture"))
        return Content::Picture;
    if (media == QLatin1String("audio"))
        return Content::Audio;
    // A missing or unknown media type is treated as text.
    return Content::Text;
}

QString bubbleText(const Message &message)
{
    if (contentOf(message) == Content::Audio)
        return QStringLiteral(" %1秒").arg(message.length().value_or(QString()));
    return message.text().value_or(QString());
}

qreal textWidthLimit(qreal screenWidth)
{
    return screenWidth - kTextRoom;
}

QSizeF bubbleSize(Content content, const QSizeF &textSize)
{
    switch (content) {
    case Content::Picture:
        return QSizeF(kPictureBubbleWidth, kPictureBubbleHeight);
    case Content::Audio:
        // Text of 100.6 x 17.2 gives 150 x 37 here and 120 x 37 for plain text; rounding down
        // takes less than a point off the padding.
        return QSizeF(std::floor(textSize.width() + 50), std::floor(textSize.height() + 20));
    case Content::Text:
        break;
    }
    return QSizeF(std::floor(textSize.width() + 20), std::floor(textSize.height() + 20));
}

Frames sendCell(qreal W, bool showTime, Content content, const QSizeF &textSize)
{
    Frames f;
    const QSizeF bubble = bubbleSize(content, textSize);
    const qreal bw = bubble.width();
    const bool audio = content == Content::Audio;
    f.timeLabel = QRectF(0, 5, W, 20);
    f.headImage = QRectF(W - 45, headImageTop(showTime, false), kHeadImageSide, kHeadImageSide);
    // With W = 375 and a bubble 120 wide, it spans 200 to 320, 10 points short of the head image
    // at 330; the send mark then spans 177.5 to 197.5.
    f.bubble = QRectF(W - 55 - bw, showTime ? 30 : 5, bw, bubble.height());
    if (content == Content::Picture)
        f.picture = QRectF(8, 8, kPictureSide, kPictureSide);
    else
        f.text = QRectF(audio ? 35 : 10, 10, textSize.width(), textSize.height());
    // Set for every content kind, though only audio text starts at 35 to clear the mark, which
    // ends at 30.
    f.audioFlag = QRectF(5, 10, 25, 25);
    f.sendFlag = QRectF(W - 77.5 - bw, showTime ? 35 : 10, 20, 20);
    return f;
}

Frames receiveCell(qreal W, bool showTime, bool showName, Content content, const QSizeF &textSize)
{
    Frames f;
    const QSizeF bubble = bubbleSize(content, textSize);
    const qreal bw = bubble.width();
    f.timeLabel = QRectF(0, 5, W, 20);
    f.headImage = QRectF(5, headImageTop(showTime, showName), kHeadImageSide, kHeadImageSide);
    // Meaningful only with showName: without it and without a time label the top would be -5,
    // above the row.
    f.nameLabel = QRectF(5, f.headImage.top() - kNameHeight, 40, kNameHeight);
    // The same nameRoom that lowers the head image is added here, so both move together.
    f.bubble = QRectF(55, (showTime ? 30 : 5) + nameRoom(showTime, showName), bw, bubble.height());
    if (content == Content::Picture)
        f.picture = QRectF(12, 8, kPictureSide, kPictureSide);
    else
        f.text = QRectF(15, 10, textSize.width(), textSize.height());
    // Audio text starts at 15 and the bubble is about 50 wider than it, so the mark begins about 5
    // points after the text ends.
    f.audioFlag = QRectF(bw - 30, 10, 25, 25);
    return f;
}

} // namespace MessageCellLayout
