#pragma once

#include "data/store/MessageSession.h"
#include "platform/TableView.h"
#include "widgets/BaseViewController.h"

#include <QList>

// The messages tab: the list of chat sessions, newest first. (Rows show the title,
// the last text and the unread count; a tap opens the session's chat.)
class MessageListViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit MessageListViewController(QWidget *parent = nullptr);

    void viewDidLoad() override;
    // Re-reads every session from the store and redraws the list.
    void refreshTableView();

    QList<MessageSession> sessions() const { return m_sessions; }
    TableView *tableView() const { return m_table; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    QList<MessageSession> m_sessions;
    TableView *m_table = nullptr;
};
