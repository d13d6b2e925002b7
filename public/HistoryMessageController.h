#pragma once

#include "data/store/Message.h"
#include "data/store/MessageSession.h"
#include "data/store/PublicAccount.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <optional>

class MessageAudioRecoder;

// The mass messages a public account has sent, fetched once with "queryAppHisMass" and
// shown with the chat's cells as the account's chat shows them. A news or link row
// opens its page, a voice row plays its clip, a picture row opens the picture viewer.
// Nothing is stored: the list lives as long as the screen.
class HistoryMessageController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit HistoryMessageController(QWidget *parent = nullptr);

    QString publicId() const { return m_publicId; }
    void setPublicId(const QString &publicId) { m_publicId = publicId; }

    void viewDidLoad() override;
    void getHistoryMessageData();
    // The row's height, kept per message id (pictures are measured each time).
    qreal cellForEachHeight(int row);

    TableView *messageTableview() const { return m_messageTableview; }
    const QList<Message> &msgList() const { return m_msgList; }
    const MessageSession &session() const { return m_session; }
    const std::optional<PublicAccount> &publicAccount() const { return m_publicAccount; }
    MessageAudioRecoder *recorder() const { return m_recorder; }
    // The local file a voice clip or picture of this record may be read from: its
    // "file", only when that lies inside the user's own folder; else empty.
    static QString localFileOf(const Message &message);
    // What the picture viewer opens for a picture row.
    static QString picturePath(const Message &message);
    // The page a news or link row opens (empty when none).
    static QString pageOf(const Message &message);

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

private:
    void playVoice(const Message &message);

    QString m_publicId;
    TableView *m_messageTableview = nullptr;
    std::optional<PublicAccount> m_publicAccount;
    QList<Message> m_msgList;
    QHash<QString, qreal> m_heightForCell;
    MessageSession m_session;
    MessageAudioRecoder *m_recorder = nullptr;
};
