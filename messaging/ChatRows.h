#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "platform/TableView.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

class ChatRowHeights;
class MessageListModel;

// The list of a chat: every message of the session in one table, oldest first (own
// bubbles, received bubbles, the public accounts' news, link and sign-for cards),
// read again from the store on each refresh. A sign-for card whose receipt is out, from
// any chat, shows it signed for, as asked, until the receipt has ended. It is the
// table's data source and delegate: its rows are the item model MessageListModel, their
// heights come from ChatRowHeights (exact for the rows in and around the view, estimated
// elsewhere) and their cells from MessageCells. Made and owned by the chat screen, which
// places the table and hears of taps, long presses and each reading through the signals.
class ChatRows : public QObject, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit ChatRows(QObject *parent = nullptr);
    ~ChatRows() override;

    // Makes the table on `screen` for the rows of `sessionId` (a public account's
    // chat when `publicSession`, a group's when the id says so); it stays empty until
    // the first reading.
    TableView *makeTable(QWidget *screen, const QString &sessionId, bool publicSession);
    // The session the cells show (its peer and picture).
    void setSession(const MessageSession &session) { m_session = session; }

    TableView *table() const { return m_table; }
    MessageListModel *model() const { return m_model; }
    // The row's message, or none beyond the list.
    std::optional<Message> messageAt(int row) const;

    // Reads the session's rows again and redraws the list, then scrolls to its end
    // (`scrollToEnd`) or keeps what the user sees in place.
    void reload(bool scrollToEnd);
    // The same, with the end in sight, once the present turn of the event loop is over;
    // the asks of one turn are served by one reading.
    void reloadSoon();
    void scrollToBottomAnimated(bool animated);
    // The row's exact height by the row rules (measured now unless it was), kept by
    // message id and the room above its bubble.
    qreal exactHeight(int row);

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *table, int section) override;
    qreal heightForFooterInSection(TableView *table, int section) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

signals:
    // The rows were read again from the store and redrawn.
    void reloaded();
    void tapped(const Message &message);
    // A long press began on the row.
    void longPressed(const IndexPath &indexPath);

private:
    // Lays out exactly the rows in and around the view; keeps what the user sees in place.
    void measureRowsInSight();
    // The row as its cell shows it: a sign-for notice whose receipt is out, signed for.
    Message shownAsAsked(const Message &message);

    MessageListModel *m_model;
    QPointer<TableView> m_table;
    QString m_sessionId;
    MessageSession m_session;
    bool m_publicSession = false;
    bool m_groupSession = false; // received rows show their sender's name
    // Row heights: measured as rows come near the view, estimated before.
    std::unique_ptr<ChatRowHeights> m_heights;
    bool m_measuring = false;
    bool m_reloadQueued = false;
    // The notices shown signed for while their receipt is out, followed to its end.
    QSet<QString> m_signsFollowed;
};
