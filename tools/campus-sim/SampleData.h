#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// The small university that the local campus server plays: units, people, friends,
// groups, public accounts, the data dictionary, the word list and the weather. Read
// once from a JSON file; the directory rows each user receives are built from it.
class SampleData
{
public:
    struct Person
    {
        QString number;   // staff or student number, the sign-in name
        QString id;       // user id: directory ID, the sign-in's "user_id", push topic
        QString name, qp, type, sex, unit, prof, className, nj;
        QString room; // students' dormitory room: its other students are room-mates
        QVariantMap profile; // phone, email, workStatus and the other profile members
        bool activated = true;
        bool listed = true; // false: in nobody's directory (a visitor, a stranger to all)
    };
    // A message the server pushes to a user at the user's first sign-in of a run.
    struct SignInPush
    {
        QString to; // a user id, or "*" for everyone
        QVariantMap content;
    };
    // A past conversation between two people, made up of `count` lines.
    struct Conversation
    {
        QString a, b;
        int count = 0;
        QString start; // "yyyyMMddHHmmssSSS" of the first line
        int stepMinutes = 1;
        QStringList lines;
        bool pushLatest = false; // the newest line reaches `a` at sign-in
    };
    struct Unit
    {
        QString id, name, parent, qp;
        QStringList members; // people filed here besides their own unit (official units)
        QStringList muted;   // people who silenced the unit's group chat
    };
    struct Group
    {
        QString id, name, qp, kind, creator; // kind: "Group" or "Chat"
        QStringList members;
        // The server's group type: "1" an ordinary group, "2" an official one, "3" a
        // discussion group.
        QString type;
        QString headImg;           // the picture its creator chose; empty: the sample one
        QStringList formerMembers; // people who left: their next refresh withdraws the group
        QStringList muted;         // members who silenced the group's messages
        QStringList tags;   // label names (data-dictionary type "8")
        QStringList admins; // who manages it besides the creator; the creator when none
    };
    // An invitation into a group that the sample university sends at sign-in.
    struct Invitation
    {
        QString group, inviter, invitee;
    };

    static std::optional<SampleData> fromJson(const QByteArray &json, QString *error);

    const Person *personByNumber(const QString &number) const;
    const Person *personById(const QString &id) const;
    const Group *groupById(const QString &id) const;
    // An organisation unit of the directory ("xyu_cs"), or none.
    const Unit *unitById(const QString &id) const;
    // The ids of the people filed in the unit: its own people, then those it lists besides.
    QStringList unitPeople(const Unit &unit) const;
    // An app of the sample ("appId"), or an empty map.
    QVariantMap appById(const QString &appId) const;
    QList<Person> people() const { return m_people; }
    QList<Unit> units() const { return m_units; }
    QList<Group> groups() const { return m_groups; }
    QVariantList apps() const { return m_apps; }
    // The apps as the user sees them: those the user subscribed to by a QR code count
    // as subscribed, and the home flag and place are the ones the user set.
    QVariantList appsFor(const QString &userId) const;
    // Stores each listed app's home flag ("isHome", "1" or "0") and place ("sort")
    // for the user; nothing is stored when an entry names no known app or carries
    // another flag, and `error` then says why.
    bool setHomeApps(const QString &userId, const QVariantList &apps, QString *error);
    // The news ("news") or the academic reports ("reports"), newest first: "id",
    // "Title" and "Description".
    QVariantList articles(const QString &kind) const { return kind == QLatin1String("news") ? m_news : m_reports; }
    QVariantList dict() const { return m_dict; }
    QVariantList dictOfType(const QString &type) const;
    QString echoAccount() const { return m_echoAccount; }
    QString keywordVersion() const { return m_keywordVersion; }
    QVariant keywordList() const { return m_keywordList; }
    QString defaultCity() const { return m_defaultCity; }
    // A public account's menu {"button": [...]}, empty when it has none.
    QVariantMap menuOf(const QString &appId) const { return m_menus.value(appId).toMap(); }
    // The text an account answers a menu click with.
    QString eventReply(const QString &key) const { return m_eventReplies.value(key).toString(); }
    QList<SignInPush> signInPushes() const { return m_signInPushes; }
    QList<Conversation> conversations() const { return m_conversations; }
    // The weather of the city, or of the default city for a city without its own.
    QVariantMap weather(const QString &city) const;

    static QString headImagePath(const QString &id) { return QStringLiteral("/head/%1.png").arg(id); }
    // The person's own head image once registered, else the sample one.
    QString headImageOf(const Person &person) const;

    // Changes a person's profile for the rest of the run: "userName" renames, "headImg"
    // registers a head image, any other key is a member of the profile ("phone",
    // "email", "linkInfoState", "workStatus", "userTags", "friendRange"). False for an
    // unknown person.
    bool updateProfile(const QString &userId, const QVariantMap &changes);

    // A person as "queryUserInfo" describes them: the person record and the directory fields.
    QVariantMap userRecord(const Person &person) const;
    // People found by "findUser": the staff or student number equals the keyword, or
    // the name holds it (taken literally); at most `limit`, in the sample's order.
    QList<const Person *> findPeople(const QString &keyword, int limit) const;
    // Groups of the given server types whose name holds the text (taken literally),
    // in the sample's order.
    QList<const Group *> searchGroups(const QStringList &types, const QString &name) const;
    // The person record of search results: "userId", "userName", "type", "sex", "dept",
    // "profName", "className", "headImg", "friendRange" (no phone or e-mail).
    QVariantMap personRecord(const Person &person) const;
    // The group record of "searchGrp".
    QVariantMap groupRecord(const Group &group) const;
    // A unit's name, or the empty text.
    QString unitName(const QString &unitId) const;

    // The "userinfo" member of a sign-in reply.
    QVariantMap userInfo(const Person &person, const QString &signInPassword) const;
    // The directory delta ("version", "updates") that the user needs after the version sent.
    QVariantMap directoryDelta(const QString &userId, const QString &sinceVersion) const;
    QString directoryVersion() const { return QString::number(m_directoryVersion); }
    QStringList friendsOf(const QString &userId) const;

    // Changes of the directory for the rest of the run; each makes a new directory
    // version, so every user's next refresh brings the rows. A new group answers its id.
    QString addGroup(const QString &name, const QString &qp, const QString &kind, const QString &creator,
                     const QStringList &members);
    // The ids that were not members yet, now added.
    QStringList addGroupMembers(const QString &groupId, const QStringList &userIds);
    // Changes that the creator or a member makes to a group, for the rest of the run.
    // Renaming, a new picture, dissolving and leaving make a new directory version;
    // silencing does not (the member's own device has written it). False for a group
    // that does not exist (or, for the member's changes, a person who is not a member).
    bool renameGroup(const QString &groupId, const QString &name);
    bool setGroupHeadImage(const QString &groupId, const QString &path);
    bool setGroupMuted(const QString &groupId, const QString &userId, bool muted);
    // The same for an organisation unit's group chat, which anybody may silence.
    bool setUnitMuted(const QString &unitId, const QString &userId, bool muted);
    // The group ends: it is found no more, and each member's next refresh brings its
    // rows marked "D".
    bool dropGroup(const QString &groupId);
    // The member leaves: their next refresh withdraws the group's rows, the other
    // members' the leaver's row.
    bool leaveGroup(const QString &groupId, const QString &userId);
    // The group's picture: the one chosen, else the sample one.
    static QString groupHeadImageOf(const Group &group);

    // False when the two already are friends (or are one person).
    bool addFriends(const QString &userId, const QString &otherId);
    // False when the user had subscribed to the app already.
    bool subscribeApp(const QString &userId, const QString &appId);

    // Following and receiving public accounts, per user, for the rest of the run.
    // Whether the user follows the app as "queryApps" tells it.
    bool isFollowing(const QString &userId, const QString &appId) const;
    // Follows ("subscribeStatus" "1", receiving its messages) or unfollows (also off
    // the home page); false for an unknown app.
    bool setFollowing(const QString &userId, const QString &appId, bool follow);
    // Whether the user may follow the app: anyone, unless it is under test
    // ("debugMode" "1"), when only the staff or student numbers of its "debugUser".
    bool mayFollow(const Person &person, const QString &appId) const;
    // Receiving the app's mass messages on or off; false for an unknown app.
    bool setReceiving(const QString &userId, const QString &appId, bool receive);
    // Whether the user receives the mass messages of the sender (true for a sender
    // that is not an app).
    bool receivesMassFrom(const QString &userId, const QString &senderId) const;
    // The mass messages the app has sent ("content" objects), oldest first: those of
    // "massHistory" and those pushed to everyone at sign-in.
    QList<QVariantMap> massMessagesOf(const QString &appId) const;
    // A group's labels, given by their ids in the type-"8" dictionary and kept as the
    // group's label names, and its parent group, as the group's creator set them.
    bool isGroupLabelId(const QString &dictdataId) const;
    void setGroupTags(const QString &groupId, const QStringList &labelIds);
    QStringList groupTags(const QString &groupId) const;
    void setGroupParent(const QString &groupId, const QString &parentId) { m_groupParents.insert(groupId, parentId); }
    QString groupParent(const QString &groupId) const { return m_groupParents.value(groupId); }

    // ---- Group information and invitations -------------------------------------------
    QList<Invitation> invitations() const { return m_invitations; }
    // The people who manage the group: its administrators, or its creator.
    QStringList groupAdmins(const Group &group) const;
    // The "groupTags" text of the group: its label names joined by ",".
    static QString groupTagsText(const Group &group) { return group.tags.join(QLatin1Char(',')); }
    // ---- friendships and requests ----
    // A request waiting for its answer when a user first signs in: a friend request
    // ("friend": `from` asks `to`), an invitation ("invite": `from` invites `to` into
    // `group`) or an application ("apply": `from` asks to join `group`).
    struct PendingRequest
    {
        QString kind, from, to, group, note;
    };
    QList<PendingRequest> pendingRequests() const { return m_pendingRequests; }
    bool areFriends(const QString &userId, const QString &otherId) const;
    // Whether the two are members of one group or discussion group.
    bool shareGroup(const QString &userId, const QString &otherId) const;
    // Ends a friendship on both sides; the next delta of each removes the friend row.
    // False when they were not friends.
    bool removeFriends(const QString &userId, const QString &otherId);

private:
    static void readGroupExtras(const QVariantMap &root, SampleData &data);
    QVariantMap personRow(const Person &person, const QString &pkId, const QString &refId) const;
    QVariantList directoryRows(const QString &userId) const;
    // The user's rows of a group they no longer see: the group and its members, marked "D".
    void appendWithdrawnGroup(QVariantList &rows, const Group &group, const QString &userId) const;

    QList<Person> m_people;
    QList<Unit> m_units;
    QList<Group> m_groups;
    QList<Group> m_droppedGroups; // dissolved while the server runs
    QHash<QString, int> m_byNumber, m_byId;
    QHash<QString, QStringList> m_friends;
    QHash<QString, QStringList> m_classTeachers; // class name -> teacher ids
    QHash<QString, QStringList> m_classInstructors; // class name -> counsellor ids
    // Relations the sample names outright: user id -> (relation key, member ids).
    QHash<QString, QList<QPair<QString, QStringList>>> m_relations;
    QHash<QString, QStringList> m_subscribed;    // user id -> apps subscribed by a QR code
    // user id -> app -> "subscribeStatus" / "isReceive" set by the user
    QHash<QString, QHash<QString, QVariantMap>> m_appStates;
    QList<QVariantMap> m_massHistory; // older mass messages: {"content"}
    QHash<QString, QString> m_groupParents;      // group id -> parent group id
    int m_groupSeq = 3000;                       // ids of groups made while the server runs
    QVariantList m_apps, m_dict, m_news, m_reports;
    QHash<QString, QHash<QString, QVariantMap>> m_homeApps; // user -> app -> {"isHome", "userSort"}
    QVariantMap m_weather;
    QString m_defaultCity, m_echoAccount, m_keywordVersion, m_directoryTime;
    QVariant m_keywordList;
    QVariantMap m_menus, m_eventReplies;
    QList<SignInPush> m_signInPushes;
    QList<Conversation> m_conversations;
    int m_directoryVersion = 1;
    QList<Invitation> m_invitations;
    QList<PendingRequest> m_pendingRequests;
    // Rows taken out of a user's directory: the version that took them out, the user,
    // and the row as the delta removes it (OPERATE "D").
    struct RemovedRow
    {
        int version;
        QString userId;
        QVariantMap row;
    };
    QList<RemovedRow> m_removedRows;
};
