#pragma once

#include "CommandArea.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPair>

// People and friends: looking people up and finding them, friend requests and their
// answers, ending a friendship, face-to-face codes, and the scanned QR tickets (a
// person's befriends, a group's joins, an app's follows).
class FriendCommands : public CommandArea
{
public:
    FriendCommands(SampleData &data, Post &post);

    // How long a face-to-face code counts, and how many wrong codes a user may send in
    // that time.
    static constexpr int kFriendCodeSeconds = 300;
    static constexpr int kWrongFriendCodes = 5;
    // The most people one "findUser" answers with.
    static constexpr int kFindUserLimit = 50;

    Reply queryUserInfo(const Request &request, const Person *user);
    Reply findUser(const Request &request, const Person *user);
    Reply scan(const Request &request, const Person *user);
    Reply createFriendNumber(const Request &request, const Person *user);
    Reply validateFriendNumber(const Request &request, const Person *user);
    Reply sendFriendReq(const Request &request, const Person *user);
    Reply addFriend(const Request &request, const Person *user);
    Reply delFriend(const Request &request, const Person *user);

    // Records the request as pending and pushes its command record to the receiver.
    void requestFriendship(const Person &from, const Person &to, const QString &note);

private:
    // Whether the viewer may see the person's phone number and e-mail address.
    bool mayViewLinkInfo(const Person &person, const Person &viewer) const;

    struct PendingFriend
    {
        QString from, to;
    };
    QList<PendingFriend> m_friendRequests;
    // Face-to-face codes: code -> (the user who asked for it, when it stops counting).
    QHash<QString, QPair<QString, QDateTime>> m_friendCodes;
    QHash<QString, QList<QDateTime>> m_wrongFriendCodes; // user id -> times of wrong codes
};
