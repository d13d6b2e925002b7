#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/OnOperateButtonClick.h"

#include <QList>
#include <QVariantMap>

#include <optional>

class ChoiceDialog;

// The verification inbox of one command session: the pending friend requests
// ("cmd_friendValidate"), invitations into groups ("cmd_sendJoinGrpRequest") or
// applications to join the user's groups ("cmd_applyToJoinGrp"). A row's button
// accepts with the server, a tap opens the request in detail; a handled request
// leaves the store with every other request of the same person (or, for invitations,
// of the same group), and the session is rewritten from the oldest one left, or
// deleted when none is left.
class FriendVerifyViewController : public BaseViewController,
                                   public TableViewDataSource,
                                   public TableViewDelegate,
                                   public OnOperateButtonClick
{
    Q_OBJECT
public:
    explicit FriendVerifyViewController(QWidget *parent = nullptr);

    void setSession(const MessageSession &session) { m_session = session; }
    MessageSession session() const { return m_session; }

    void viewDidLoad() override;
    void btnBack() override;

    // Accept (true) sends the request's command; refuse removes it locally.
    void onOperateButtonClick(const Message &message, bool acceptOrNot) override;
    // Removes the handled request and its duplicates, then rewrites or deletes the session.
    void dealAfterOperateRequest(const Message &message, bool accepted);
    void alertView(ChoiceDialog *alert, int buttonIndex);

    QList<Message> msgList() const { return m_msgList; }
    TableView *friendVerifyTableView() const { return m_table; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void reloadList();
    // The session as stored now (what is left of it), then the list.
    void reloadInbox();
    void accept(const Message &message);
    void showResultAlert(const QString &text);

    MessageSession m_session;
    QList<Message> m_msgList;
    TableView *m_table = nullptr;
};
