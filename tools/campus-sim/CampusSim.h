#pragma once

#include "SampleData.h"
#include "server-double/CampusServerDouble.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>

class AccountCommands;
class CampusFiles;
class FriendCommands;
class GroupCommands;
class MessageCommands;
class Post;
class PublicAccountCommands;

// The local campus server: the campus-server double answering the commands of the
// application from the sample university, relaying chat messages through the push
// broker and keeping each one until its receiver acknowledges it.
//
// The commands are answered by one class per area (AccountCommands, MessageCommands,
// GroupCommands, FriendCommands, PublicAccountCommands), each with its own state;
// commands() is the one list of every command and the area that answers it.
class CampusSim : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        QString pushHost = QStringLiteral("127.0.0.1");
        int pushPort = 1883;
        QString password = QStringLiteral("xingyuan"); // the one password of every sample account
        int echoDelayMs = 300; // the echo answers after the sender's own reply has arrived
        // Where uploaded files are kept across runs and served again from; with none they
        // last only as long as the process.
        QString uploadsFolder;
    };

    CampusSim(SampleData data, Options options, QObject *parent = nullptr);
    ~CampusSim() override;

    bool listen(quint16 port = 0);
    quint16 port() const { return m_server.port(); }
    CampusServerDouble &server() { return m_server; }
    const SampleData &data() const { return m_data; }

    // The push topic of a user: "tzm_" and the user id, at most 20 characters.
    static QString topicOf(const QString &userId);
    // The messages waiting for the user's receipt, oldest first.
    QList<QVariantMap> pending(const QString &userId) const;
    // The text a user's own QR code carries.
    static QString qrTicketOf(const QString &userId) { return QStringLiteral("XYU-USER:%1").arg(userId); }
    // The text of a group's QR code (members show it to invite) and of an app's.
    static QString groupTicketOf(const QString &groupId) { return QStringLiteral("XYU-GROUP:%1").arg(groupId); }
    static QString appTicketOf(const QString &appId) { return QStringLiteral("XYU-APP:%1").arg(appId); }
    // Where an app's QR picture is served (under "/fe").
    static QString appQrCodePath(const QString &appId) { return QStringLiteral("/qrcode/%1.png").arg(appId); }
    // The feedback received so far, oldest first: {"userId", "content", "time"}.
    QList<QVariantMap> feedback() const;

signals:
    // The push broker accepted the server's connection (again).
    void pushConnected();

private:
    using Reply = CampusServerDouble::Reply;
    using Request = CampusServerDouble::Request;
    using Person = SampleData::Person;
    using Handler = Reply (*)(CampusSim &sim, const Request &request, const Person *user);
    struct Command
    {
        const char *name;
        Handler handler;
        bool needsSignIn;
    };
    static const QList<Command> &commands();
    // The handler of a command: the member function of its area.
    template <auto answer>
    static Reply answerBy(CampusSim &sim, const Request &request, const Person *user);
    template <class Area>
    Area &area();

    Reply dispatch(const Command &command, const Request &request);
    const Person *signedInUser(const Request &request) const;

    // The sign-in pushes of the sample university, once per user and run: its pushes
    // to the user, the requests addressed to the user, the latest lines of the user's
    // conversations and the invitations.
    void pushAtSignIn(const Person &user);
    // The sample's friend requests to the user and applications to the user's groups.
    void pushPendingRequests(const Person &user);

    SampleData m_data;
    Options m_options;
    CampusServerDouble m_server;
    std::unique_ptr<Post> m_post;
    std::unique_ptr<CampusFiles> m_files;
    std::unique_ptr<AccountCommands> m_accounts;
    std::unique_ptr<MessageCommands> m_messages;
    std::unique_ptr<GroupCommands> m_groups;
    std::unique_ptr<FriendCommands> m_friends;
    std::unique_ptr<PublicAccountCommands> m_publicAccounts;
    QSet<QString> m_pushedAtSignIn;
};
