#pragma once

#include <QString>

class Message;

// Which cell a chat row gets and how high the row is, as pure functions of the
// message, the row above it, the screen width and whether the chat is a public
// account's or a group's. The chat list sizes its rows with them.
namespace MessageRowHeight {

enum class Kind { Send, Receive, SingleNews, MultipleNews, Url, Sign, Empty };

// The room for the time label above a bubble: 35 when the row shows one (the first
// row, or 30 s or more after the row above), else 10; a row that shows its sender's
// name has MessageCellLayout::nameRoom more.
constexpr qreal kTimeAllowance = 35;
constexpr qreal kNoTimeAllowance = 10;
constexpr qreal kPictureHeight = 150;
constexpr qreal kBubblePadding = 20;
// A news row of n >= 2 articles is 60 n + 102 high; a single article's, and any row
// of an unknown kind, 299.
constexpr qreal kArticleRowHeight = 60;
constexpr qreal kMultipleNewsBase = 102;
constexpr qreal kSingleNewsHeight = 299;
constexpr qreal kUnknownHeight = 299;

// News, links and sign-for notices come only from public accounts: in any other
// chat they are rows of an unknown kind.
bool isPublicSession(const QString &sessionId);
Kind kindOf(const Message &message, bool publicSession);
// Whether a bubble row shows its sender's name above its head image: a received row of
// a group's chat.
bool showsName(const Message &message, bool groupSession);
// The room above a bubble row's bubble: for the time label or without one, and for the
// sender's name where the row shows it.
qreal roomAbove(bool showsTime, bool showsName);
// The least height of a bubble row: down to the end of its head image. A row of one line
// whose text is short of 20 points high (a Latin one, say) is as high as that, so the
// head image is never cut at its foot.
qreal leastBubbleRow(bool showsTime, bool showsName);
// The row's height; the texts are laid out as the cells lay them out.
qreal height(const Message &message, const Message *previous, qreal screenWidth, bool publicSession,
             bool groupSession);
// Whether the height needs a text laid out (the others are cheap).
bool needsMeasuring(const Message &message, bool publicSession);
// A guess without laying text out, for rows not yet in sight.
qreal estimate(const Message &message, const Message *previous, qreal screenWidth, bool publicSession,
               bool groupSession);
// The height of a bubble's text laid out at the bubble's width.
qreal bubbleTextHeight(const QString &text, qreal screenWidth);

} // namespace MessageRowHeight
