#pragma once

#include "data/store/MessageSession.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>

// The messages tab ("信息"): the stored sessions with a text, newest first, each with its
// picture, title, last text, time and unread badge. A swipe deletes a session (its
// messages stay); a tap opens its chat, or the verification inbox for the three
// command sessions. The rows are what the last re-read of the store gave.
class MessageListViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit MessageListViewController(QWidget *parent = nullptr);
    ~MessageListViewController() override;

    void viewDidLoad() override;
    // Re-reads every session from the store and redraws the list, at once.
    void refreshTableView();
    // The same at the end of this turn of the event loop: any number of calls in one
    // turn (a burst of broadcasts) share one re-read.
    void setNeedsRefresh();

    QList<MessageSession> sessions() const { return m_sessions; }
    TableView *tableView() const { return m_table; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    bool canEditRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void commitDeleteForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    QString titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

signals:
    // The rows were read again.
    void refreshed();

private:
    QList<MessageSession> m_sessions;
    TableView *m_table = nullptr;
    bool m_refreshPending = false;
};
