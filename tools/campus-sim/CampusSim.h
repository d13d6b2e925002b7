#pragma once

#include "PushPublisher.h"
#include "SampleData.h"
#include "server-double/CampusServerDouble.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

// The local campus server: the campus-server double answering the commands of the
// application from the sample university, relaying chat messages through the push
// broker and keeping each one until its receiver acknowledges it.
//
// Adding a command is one member function and one line in the table of commands().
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
    QList<QVariantMap> pending(const QString &userId) const { return m_pending.value(userId); }
    // The text a user's own QR code carries.
    static QString qrTicketOf(const QString &userId) { return QStringLiteral("XYU-USER:%1").arg(userId); }
    // The text of a group's QR code (members show it to invite) and of an app's.
    static QString groupTicketOf(const QString &groupId) { return QStringLiteral("XYU-GROUP:%1").arg(groupId); }
    static QString appTicketOf(const QString &appId) { return QStringLiteral("XYU-APP:%1").arg(appId); }
    // Where an app's QR picture is served (under "/fe").
    static QString appQrCodePath(const QString &appId) { return QStringLiteral("/qrcode/%1.png").arg(appId); }
    // How long a face-to-face code counts, and how many wrong codes a user may send in
    // that time.
    static constexpr int kFriendCodeSeconds = 300;
    static constexpr int kWrongFriendCodes = 5;
    // The most people one "findUser" answers with.
    static constexpr int kFindUserLimit = 50;
    // The feedback received so far, oldest first: {"userId", "content", "time"}.
    QList<QVariantMap> feedback() const { return m_feedback; }

signals:
    // The push broker accepted the server's connection (again).
    void pushConnected();

private:
    using Reply = CampusServerDouble::Reply;
    using Request = CampusServerDouble::Request;
    using Person = SampleData::Person;
    using Handler = Reply (CampusSim::*)(const Request &, const Person *user);
    struct Command
    {
        const char *name;
        Handler handler;
        bool needsSession;
    };
    static const QList<Command> &commands();

    Reply dispatch(const Command &command, const Request &request);
    const Person *sessionUser(const Request &request) const;

    Reply loginCheck(const Request &request, const Person *user);
    Reply checkIn(const Request &request, const Person *user);
    Reply confirmMsg(const Request &request, const Person *user);
    Reply loginOut(const Request &request, const Person *user);
    Reply receipt(const Request &request, const Person *user);
    Reply sendMessage(const Request &request, const Person *user);
    Reply refreshAdBook(const Request &request, const Person *user);
    Reply queryApps(const Request &request, const Person *user);
    Reply queryKewordsList(const Request &request, const Person *user);
    Reply queryWeather(const Request &request, const Person *user);
    Reply getUserQrCode(const Request &request, const Person *user);
    Reply updateHeadImg(const Request &request, const Person *user);
    Reply updateUserInfo(const Request &request, const Person *user);
    Reply refreshAdBookForced(const Request &request, const Person *user);
    Reply updateFriendConfig(const Request &request, const Person *user);
    Reply submitFeedBack(const Request &request, const Person *user);
    Reply createGrp(const Request &request, const Person *user);
    Reply addGrpMember(const Request &request, const Person *user);
    Reply scan(const Request &request, const Person *user);
    Reply getJoinGrpQrCode(const Request &request, const Person *user);
    Reply queryUserInfo(const Request &request, const Person *user);
    Reply getAppById(const Request &request, const Person *user);
    Reply queryHisMessage(const Request &request, const Person *user);
    Reply signMass(const Request &request, const Person *user);
    Reply sendEvent(const Request &request, const Person *user);
    Reply queryMenus(const Request &request, const Person *user);

    // A message as kept for history: the record as pushed, who sent it to whom (or to
    // which group), and the id the sender's own device keeps it under.
    struct Kept
    {
        QVariantMap record;
        QString sender, receiver, group, senderCopyId;
    };
    void keep(const QVariantMap &record, const QString &senderCopyId = QString());
    void seedConversations();
    // The sign-in pushes of the sample university, once per user and run.
    void pushAtSignIn(const Person &user);
    Reply findUser(const Request &request, const Person *user);
    Reply searchGrp(const Request &request, const Person *user);
    Reply createFriendNumber(const Request &request, const Person *user);
    Reply validateFriendNumber(const Request &request, const Person *user);
    Reply queryNews(const Request &request, const Person *user);
    Reply queryReports(const Request &request, const Person *user);
    Reply setHomeApps(const Request &request, const Person *user);
    // Following public accounts, their home flag, receiving them, their past mass messages.
    Reply subscribe(const Request &request, const Person *user);
    Reply unsubscribe(const Request &request, const Person *user);
    Reply updateSingleAppHomeStatus(const Request &request, const Person *user);
    Reply setMsgReceiveFlag(const Request &request, const Person *user);
    Reply queryAppHisMass(const Request &request, const Person *user);
    // The refusal of a request about a public account, or none when it may go on: the
    // app is known and "userId" is the requester's own.
    std::optional<Reply> refuseAppRequest(const Request &request, const Person *user) const;
    // An ordinary group ("createGrp" of type "1") with its name, labels and parent, and
    // the labels of a group changed by its creator.
    Reply createOrdinaryGroup(const Request &request, const Person *user);
    Reply modifyGroupTags(const Request &request, const Person *user);
    // The label ids of a "groupTags" text ("7,3,"; "," for none) that name type-"8"
    // labels, in order, each once.
    QStringList groupLabelIdsOf(const QString &groupTags) const;

    // Changes of a user-made group: its creator renames it, gives it a picture or
    // dissolves it; a member silences it or leaves it.
    Reply updateGrpName(const Request &request, const Person *user);
    Reply updateGrpHeadImg(const Request &request, const Person *user);
    Reply updateUsrGrpNotifyStatus(const Request &request, const Person *user);
    Reply dropGrp(const Request &request, const Person *user);
    Reply exitGrp(const Request &request, const Person *user);
    // Pushes a group command to each of the people, detail "<empty>,<group id>[,...]".
    void tellGroupMembers(const QStringList &memberIds, const QString &senderId, const QString &business,
                          const QString &detail, const QString &text);

    // ---- Group information, its commands and invitations (GroupInfoCommands.cpp) ----
    Reply queryGroupInfo(const Request &request, const Person *user);
    Reply queryStrangeGrpInfo(const Request &request, const Person *user);
    Reply applyToJoinGrp(const Request &request, const Person *user);
    Reply acceptJoinGrpRequest(const Request &request, const Person *user);
    // The invitations of the sample university to the user, pushed once per run.
    void pushInvitationsAtSignIn(const Person &user);
    // A command record for a user: {"id", "update_time", "content"} of a "cmd" message.
    QVariantMap commandRecord(const QString &to, const QString &from, const QString &businessId,
                              const QVariant &detail, const QString &text);
    QList<SampleData::Invitation> m_pendingInvitations;
    QList<QPair<QString, QString>> m_applications; // (group, applicant) waiting for a manager

    // A value of the work-state dictionary (type "7").
    bool isWorkState(const QString &value) const;
    QString nextMessageId();
    // Keeps the record for the user until a receipt names it, and pushes it at once.
    void deliver(const QString &userId, const QVariantMap &record);
    void echoBack(const QVariantMap &content);
    QByteArray pushPayload(const QVariantMap &record) const;
    void publishPictures();
    // The pictures and pages of the public accounts' past mass messages.
    void publishMassPictures();
    QByteArray storeUpload(const CampusServerDouble::Upload &upload);
    // Serves an uploaded file's bytes at the path, with the type they show.
    void serveUpload(const QString &path, const QByteArray &content);
    // Writes an upload into the uploads folder (when there is one), and serves what
    // earlier runs wrote there, numbering new uploads after theirs.
    void keepUpload(const QString &folder, const QString &fileName, const QByteArray &content);
    void serveKeptUploads();
    // Serves the QR picture of the ticket at the path (drawn once); false when it cannot be drawn.
    bool serveQrCode(const QString &path, const QString &ticket);
    // The ids of a "userIds" text ("a,b,c,"), in order, without blanks.
    static QStringList idsOf(const QString &userIds);
    // The first 10 x "pageSize" articles of the kind ("news" or "reports"), with their
    // pictures here and their pages under the server's other name.
    Reply articlePages(const Request &request, const QString &kind) const;

    SampleData m_data;
    Options m_options;
    CampusServerDouble m_server;
    std::unique_ptr<PushPublisher> m_push;
    QHash<QString, QList<QVariantMap>> m_pending;
    quint64 m_messageSeq = 0;
    quint64 m_uploadSeq = 0;
    QList<QVariantMap> m_feedback;
    QSet<QString> m_qrCodes; // paths of the QR pictures drawn
    QList<Kept> m_history;
    QSet<QString> m_pushedAtSignIn;
    QStringList m_insCodes; // the sign-for notices sent out
    // Face-to-face codes: code -> (the user who asked for it, when it stops counting).
    QHash<QString, QPair<QString, QDateTime>> m_friendCodes;
    QHash<QString, QList<QDateTime>> m_wrongFriendCodes; // user id -> times of wrong codes

    // ---- friend requests, invitations and applications ----
    Reply sendFriendReq(const Request &request, const Person *user);
    Reply addFriend(const Request &request, const Person *user);
    Reply acceptJoinGrp(const Request &request, const Person *user);
    Reply delFriend(const Request &request, const Person *user);
    // The sample's requests addressed to the user, pushed at the first sign-in.
    void pushPendingRequests(const Person &user);
    // Each records the request as pending and pushes its command record (an application
    // to the group's managers).
    void requestFriendship(const Person &from, const Person &to, const QString &note);
    void applyToGroup(const SampleData::Group &group, const Person &applicant, const QString &note);
    // Pushes a command record of the business to the user.
    void deliverCommand(const QString &userId, const QString &senderId, const QString &businessId,
                        const QString &text, const QString &detail);
    // Whether the viewer may see the person's phone number and e-mail address.
    bool mayViewLinkInfo(const Person &person, const Person &viewer) const;
    struct PendingFriend
    {
        QString from, to;
    };
    QList<PendingFriend> m_friendRequests;
};
