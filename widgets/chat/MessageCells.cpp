/*
 * Chooses, fills and lays out the table cell for one chat row. The row's kind comes from
 * MessageRowHeight::kindOf, the rule the row heights are also built on, so a row's cell and its
 * height agree as long as both are given the same message and session flag. Text, voice and
 * picture rows go through bubble, which needs the previous message and the session; public account
 * cards go through card, which needs the account's id.
 */
#include "widgets/chat/MessageCells.h"

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "platform/TableView.h"
#include "widgets/chat/MessageReceiveCell.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/chat/MessageSendCell.h"
#include "widgets/chat/MultipleNewsCell.h"
#include "widgets/chat/SignCell.h"
#include "widgets/chat/SingleNewsCell.h"
#include "widgets/chat/UrlCell.h"

namespace {

// A cell of the type asked for with this identifier, from the table's reuse pool or new.
template <typename Cell>
Cell *reuseOrMake(TableView *table, const QString &identifier)
{
    // The cast gives null both when the pool has no cell and when the pooled one is of another
    // type, so either case falls through to a new cell.
    if (auto *cell = qobject_cast<Cell *>(table->dequeueReusableCellWithIdentifier(identifier)))
        return cell;
    // The identifier is not passed on: the cell's default constructor argument supplies it, as
    // "MessageSendCell" does in MessageSendCell. The two spellings must match, or the pool would
    // not find the cell again.
    return new Cell;
}

template <typename Cell>
TableViewCell *bubble(TableView *table, const QString &identifier, const Message &message, const Message *previous,
                      const MessageSession &session)
{
    Cell *cell = reuseOrMake<Cell>(table, identifier);
    cell->setMsgCellValue(message, previous, session);
    // For the bubble cells, setMsgCellValue stores values and asks for a layout; this call runs
    // that pass now, so the table receives a cell already showing its message.
    cell->layoutIfNeeded();
    return cell;
}

template <typename Cell>
TableViewCell *card(TableView *table, const QString &identifier, const Message &message, const QString &publicId)
{
    Cell *cell = reuseOrMake<Cell>(table, identifier);
    cell->setMsgCellValue(message, publicId);
    cell->layoutIfNeeded();
    return cell;
}

} // namespace

TableViewCell *MessageCells::cellFor(TableView *table, const Message &message, const Message *previous,
                                     const MessageSession &session, const QString &publicId, bool publicSession)
{
    switch (MessageRowHeight::kindOf(message, publicSession)) {
    case MessageRowHeight::Kind::Send:
        return bubble<MessageSendCell>(table, QStringLiteral("MessageSendCell"), message, previous, session);
    case MessageRowHeight::Kind::Receive:
        return bubble<MessageReceiveCell>(table, QStringLiteral("MessageReceiveCell"), message, previous, session);
    case MessageRowHeight::Kind::MultipleNews:
        return card<MultipleNewsCell>(table, QStringLiteral("MultipleNewsCell"), message, publicId);
    case MessageRowHeight::Kind::SingleNews:
        return card<SingleNewsCell>(table, QStringLiteral("SingleNewsCell"), message, publicId);
    case MessageRowHeight::Kind::Url:
        return card<UrlCell>(table, QStringLiteral("UrlCell"), message, publicId);
    case MessageRowHeight::Kind::Sign:
        return card<SignCell>(table, QStringLiteral("SignCell"), message, publicId);
    case MessageRowHeight::Kind::Empty:
        break;
    }
    // A row of a kind this session does not show: an empty row of the rule's height.
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(QStringLiteral("EmptyCell"));
    if (!cell) {
        // The look is set once, on making the cell; a reused one still has it.
        cell = new TableViewCell(QStringLiteral("EmptyCell"));
        cell->setBackgroundColor(Qt::transparent);
        cell->setSelectionStyle(TableViewCell::SelectionNone);
    }
    return cell;
}
