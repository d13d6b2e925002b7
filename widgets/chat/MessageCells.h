#pragma once

#include <QString>

class Message;
class MessageSession;
class TableView;
class TableViewCell;

// The cell of one chat row, reused from the table where it can be, filled and laid
// out: a bubble for a text, voice clip or picture, a card for a public account's news,
// link or sign-for notice, and an empty row for a kind the session does not show. The
// chat and the mass-message history show their rows alike through it.
namespace MessageCells {

TableViewCell *cellFor(TableView *table, const Message &message, const Message *previous,
                       const MessageSession &session, const QString &publicId, bool publicSession);

} // namespace MessageCells
