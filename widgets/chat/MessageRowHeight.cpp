/*
 * Decides a chat row's kind and computes its height before a cell exists. height measures text
 * with one hidden label shared by all measurements, while estimate adds up cached character widths
 * for texts and passes the cheap kinds on to height. Both go through kindOf for the kind and
 * bubbleRow for the room around a bubble, so they differ just in how the text's height is found.
 * The label and the caches are static and unlocked, so these calls belong on the main thread.
 */
#include "widgets/chat/MessageRowHeight.h"

#include "data/store/Message.h"
#include "platform/RichTextLabel.h"
#include "widgets/chat/BaseTableCell.h"
#include "widgets/chat/EmoticonText.h"
#include "widgets/chat/MessageCellLayout.h"
#include "widgets/chat/PublicCardCell.h"
#include "widgets/chat/SignCell.h"
#include "widgets/chat/UrlCell.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace MessageRowHeight {

namespace {
const QString kText = QStringLiteral("text");
const QString kAudio = QStringLiteral("audio");
const QString kPicture = QStringLiteral("picture");
const QString kNews = QStringLiteral("news");
const QString kUrl = QStringLiteral("url");
const QString kSign = QStringLiteral("sign");
// What a voice row measures in place of its text.
const QString kAudioSample = QStringLiteral("X秒");

// One label, never shown, set up as the bubbles' text labels are (main thread only).
RichTextLabel *measuringLabel()
{
    // Built on first use and kept until the program ends. Each measurement replaces its text, so
    // the text must be set right before the size is asked for.
    static RichTextLabel *label = [] {
        auto *l = new RichTextLabel;
        l->setNumberOfLines(0);
        l->setLineBreakMode(RichTextLabel::WordWrapping);
        return l;
    }();
    return label;
}

// Measured sizes from which a text's height is put together without laying it out.
struct LineMetrics
{
    qreal firstLine = 0; // one line of text
    qreal nextLine = 0;  // each further line
    qreal wide = 0;      // the advance of a wide (CJK) character
    qreal narrow = 0;    // of a narrow one
};

// Measures once for each whole-point width and then answers from the cache. The reference points
// into the hash, so it should not be held across a call with a new width, which may move the
// entries.
const LineMetrics &lineMetrics(qreal width)
{
    static QHash<int, LineMetrics> byWidth;
    auto it = byWidth.find(int(width));
    if (it == byWidth.end()) {
        LineMetrics m;
        // bubbleTextHeight takes a screen width, not a text width, hence the 140 added to the
        // width given.
        m.firstLine = bubbleTextHeight(QStringLiteral("国"), width + 140);
        // Two lines less one line leaves what a further line adds, including the spacing between
        // them.
        m.nextLine = bubbleTextHeight(QStringLiteral("国\n国"), width + 140) - m.firstLine;
        RichTextLabel *label = measuringLabel();
        BaseTableCell::addCoreTextMessage(QString(20, QChar(0x56FD)), label);
        // Twenty characters are measured and the width divided by 20, which evens out rounding;
        // the narrow sample below also has 20 characters, its space included.
        m.wide = label->sizeThatFits(QSizeF(0, 0)).width() / 20;
        BaseTableCell::addCoreTextMessage(QStringLiteral("abcdefghij klmnopqrs"), label);
        m.narrow = label->sizeThatFits(QSizeF(0, 0)).width() / 20;
        it = byWidth.insert(int(width), m);
    }
    return *it;
}

// Lines a text takes at the width, counted by character widths alone.
qreal estimateTextHeight(const QString &text, qreal width)
{
    if (text.isEmpty())
        return 0;
    const LineMetrics &m = lineMetrics(width);
    int lines = 1;
    qreal x = 0;
    const auto place = [&](qreal advance) {
        // A run of 16-point characters in a width of 100 fits six, at 96; the seventh would reach
        // 112, so it starts line two. With x at 0 there is no wrap, so something wider than the
        // whole line takes one line and not two. Breaks fall between characters, not words, so the
        // count can differ from the real layout.
        if (x + advance > width && x > 0) {
            ++lines;
            x = 0;
        }
        x += advance;
    };
    for (const EmoticonText::Run &run : EmoticonText::split(text)) {
        if (run.isToken) {
            place(BaseTableCell::kEmoticonSide);
            continue;
        }
        for (const QChar c : run.text) {
            if (c == QLatin1Char('\n')) {
                ++lines;
                x = 0;
            } else if (!c.isLowSurrogate()) {
                // A surrogate pair counts once, through its high half, which lies above 0x1100 and
                // so is taken as wide.
                place(c.unicode() >= 0x1100 ? m.wide : m.narrow);
            }
        }
    }
    return m.firstLine + (lines - 1) * m.nextLine;
}

int articleCount(const Message &message)
{
    return int(PublicCardCell::articles(message).size());
}
} // namespace

bool isPublicSession(const QString &sessionId)
{
    return sessionId.contains(QLatin1String("PUB"));
}

// The bubble types are tested first and hold in every chat; the card types count just in a public
// session. A missing media type reads as an empty string and ends as Empty.
Kind kindOf(const Message &message, bool publicSession)
{
    const QString media = message.mediaType().value_or(QString());
    if (media == kText || media == kAudio || media == kPicture)
        return message.isMine() ? Kind::Send : Kind::Receive;
    if (!publicSession)
        return Kind::Empty;
    if (media == kNews) {
        // Two or more articles make a MultipleNews row. With none or one, the row is SingleNews if
        // the message has a news value at all, and Empty if it has not.
        if (articleCount(message) >= 2)
            return Kind::MultipleNews;
        return message.getValue(kNews).isValid() ? Kind::SingleNews : Kind::Empty;
    }
    if (media == kUrl)
        return Kind::Url;
    if (media == kSign)
        return Kind::Sign;
    return Kind::Empty;
}

bool showsName(const Message &message, bool groupSession)
{
    return groupSession && !message.isMine();
}

qreal roomAbove(bool showsTime, bool showsName)
{
    return (showsTime ? kTimeAllowance : kNoTimeAllowance) + MessageCellLayout::nameRoom(showsTime, showsName);
}

qreal leastBubbleRow(bool showsTime, bool showsName)
{
    return MessageCellLayout::headImageTop(showsTime, showsName) + MessageCellLayout::kHeadImageSide;
}

namespace {
// A bubble row: the room above its bubble and the bubble, and at the least its head image.
qreal bubbleRow(const Message &message, const Message *previous, bool groupSession, qreal bubbleHeight)
{
    const bool showsTime = MessageCellLayout::showsTimeLabel(message, previous);
    const bool name = showsName(message, groupSession);
    // A short bubble would end above the foot of the head image, so the larger of the two heights
    // is taken.
    return std::max(roomAbove(showsTime, name) + bubbleHeight, leastBubbleRow(showsTime, name));
}
} // namespace

qreal bubbleTextHeight(const QString &text, qreal screenWidth)
{
    RichTextLabel *label = measuringLabel();
    BaseTableCell::addCoreTextMessage(text, label);
    return label->sizeThatFits(QSizeF(MessageCellLayout::textWidthLimit(screenWidth), 0)).height();
}

bool needsMeasuring(const Message &message, bool publicSession)
{
    switch (kindOf(message, publicSession)) {
    case Kind::Send:
    case Kind::Receive:
        // Voice and picture rows answer false: the first takes its height from a sample cached by
        // width, the second from a constant. A message without a media type compares unequal here.
        return message.mediaType() == kText;
    case Kind::Url:
    case Kind::Sign:
        return true;
    default:
        return false;
    }
}

qreal height(const Message &message, const Message *previous, qreal screenWidth, bool publicSession,
             bool groupSession)
{
    const QString media = message.mediaType().value_or(QString());
    switch (kindOf(message, publicSession)) {
    case Kind::Send:
    case Kind::Receive: {
        if (media == kPicture)
            return bubbleRow(message, previous, groupSession, kPictureHeight);
        if (media == kAudio) {
            // One sample text measures every voice row of a width.
            static QHash<int, qreal> audioText;
            // Keyed by whole-point screen width, so a changed width measures the sample again and
            // does not reuse the old height.
            auto it = audioText.find(int(screenWidth));
            if (it == audioText.end())
                it = audioText.insert(int(screenWidth), bubbleTextHeight(kAudioSample, screenWidth));
            return bubbleRow(message, previous, groupSession, *it + kBubblePadding);
        }
        return bubbleRow(message, previous, groupSession,
                         bubbleTextHeight(message.text().value_or(QString()), screenWidth) + kBubblePadding);
    }
    case Kind::MultipleNews:
        // kindOf sends at least two articles here, so the least height is 60 * 2 + 102 = 222;
        // three articles give 282.
        return kArticleRowHeight * articleCount(message) + kMultipleNewsBase;
    case Kind::SingleNews:
        return kSingleNewsHeight;
    case Kind::Url:
        return UrlCell::contentHeight(message);
    case Kind::Sign:
        return SignCell::contentHeight(message);
    case Kind::Empty:
        // A news message without its news has no height of its own.
        return media == kNews && publicSession ? 0 : kUnknownHeight;
    }
    return kUnknownHeight;
}

qreal estimate(const Message &message, const Message *previous, qreal screenWidth, bool publicSession,
               bool groupSession)
{
    // Kinds that need no text laid out get their exact height, so just text, link and sign-for
    // rows are guessed.
    if (!needsMeasuring(message, publicSession))
        return height(message, previous, screenWidth, publicSession, groupSession);
    const qreal width = MessageCellLayout::textWidthLimit(screenWidth);
    switch (kindOf(message, publicSession)) {
    case Kind::Url:
        // A card's title has its own width, not the bubble's: on a screen 375 wide it is counted
        // against 351.
        return 76 + estimateTextHeight(UrlCell::link(message).value(QStringLiteral("title")).toString(), screenWidth - 24);
    case Kind::Sign:
        return 56 + estimateTextHeight(message.text().value_or(QString()), screenWidth - 95);
    default:
        return bubbleRow(message, previous, groupSession,
                         estimateTextHeight(message.text().value_or(QString()), width) + kBubblePadding);
    }
}

} // namespace MessageRowHeight
