#pragma once

#include <QDateTime>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

class Message;

// Geometry of the chat bubbles as pure functions: the screen width, the flags and the
// measured text go in, frames (x, y, width, height in points within the row) come out.
// The chat list sizes its rows with the same functions.
namespace MessageCellLayout {

// A row shows its time above the bubble when it is the first row, or when it comes
// at least this long after the row above (a row dated earlier shows none).
constexpr qint64 kTimeLabelGapMs = 30000;

bool showsTimeLabel(
    const std::optional<QDateTime> &time, const std::optional<QDateTime> &previousTime, bool hasPrevious);
bool showsTimeLabel(const Message &message, const Message *previous);
// The rule for a row below another, by times as milliseconds since 1970 (none: no time).
bool showsTimeLabel(std::optional<qint64> msecs, std::optional<qint64> previousMsecs);

// The head image of a bubble row: 40 points square, 30 points down under a time label,
// else 10; lower by nameRoom in a row that shows its sender's name.
constexpr qreal kHeadImageSide = 40;
// A received row of a group's chat shows its sender's name right above the head image,
// 15 points high. Without a time label there are only 10 points above the head image,
// and the row's widget clips what reaches above its top: there the head image, the
// name and the bubble lie 5 points lower, so that the name is drawn whole in its own row.
constexpr qreal kNameHeight = 15;
// How much lower a bubble row's parts lie for the sender's name: what the name needs
// beyond the room above the head image (5 without a time label, else 0).
qreal nameRoom(bool showTime, bool showName);
qreal headImageTop(bool showTime, bool showName);

enum class Content { Text, Audio, Picture };
Content contentOf(const Message &message);

// What the bubble's text label shows: " 7秒" for a voice clip of length 7, else the text.
QString bubbleText(const Message &message);
// The widest a bubble's text may be laid out.
qreal textWidthLimit(qreal screenWidth);
// The bubble: 154 x 150 for a picture; around measured text, 20 points more each
// way (50 more across for a voice clip, which holds the sound mark), whole points.
QSizeF bubbleSize(Content content, const QSizeF &textSize);

struct Frames
{
    QRectF timeLabel;
    QRectF headImage;
    QRectF nameLabel; // received rows only
    QRectF bubble;
    // Inside the bubble.
    QRectF text;
    QRectF audioFlag;
    QRectF picture;
    // Beside the bubble, sent rows only: the failure mark and the spinner.
    QRectF sendFlag;
};

// The user's own message: head image at the right edge, the bubble left of it.
Frames sendCell(qreal screenWidth, bool showTime, Content content, const QSizeF &textSize);
// A received message: head image at the left edge, the bubble right of it, and the
// sender's name above the head image when `showName` (a group's chat).
Frames receiveCell(qreal screenWidth, bool showTime, bool showName, Content content, const QSizeF &textSize);

} // namespace MessageCellLayout
