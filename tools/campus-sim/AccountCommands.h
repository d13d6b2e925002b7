#pragma once

#include "CommandArea.h"

#include <QList>
#include <QVariantMap>

#include <functional>

class CampusFiles;

// Sign-in and the signed-in user's own things: check-in with the
// directory delta, the directory reloaded, the word list, the weather, the user's QR
// code, profile changes and feedback.
class AccountCommands : public CommandArea
{
public:
    // `signedIn` runs for every successful sign-in, once its reply is made.
    AccountCommands(SampleData &data, Post &post, CampusServerDouble &server, CampusFiles &files,
                    const QString &password, std::function<void(const QString &userId)> signedIn);

    Reply loginCheck(const Request &request, const Person *user);
    Reply checkIn(const Request &request, const Person *user);
    Reply confirmMsg(const Request &request, const Person *user);
    Reply loginOut(const Request &request, const Person *user);
    Reply refreshAdBook(const Request &request, const Person *user);
    Reply refreshAdBookForced(const Request &request, const Person *user);
    Reply queryKewordsList(const Request &request, const Person *user);
    Reply queryWeather(const Request &request, const Person *user);
    Reply getUserQrCode(const Request &request, const Person *user);
    Reply updateHeadImg(const Request &request, const Person *user);
    Reply updateUserInfo(const Request &request, const Person *user);
    Reply updateFriendConfig(const Request &request, const Person *user);
    Reply submitFeedBack(const Request &request, const Person *user);

    // The feedback received so far, oldest first: {"userId", "content", "time"}.
    QList<QVariantMap> feedback() const { return m_feedback; }

private:
    // A value of the work-state dictionary (type "7").
    bool isWorkState(const QString &value) const;

    CampusServerDouble &m_server;
    CampusFiles &m_files;
    QString m_password;
    std::function<void(const QString &userId)> m_signedIn;
    QList<QVariantMap> m_feedback;
};
