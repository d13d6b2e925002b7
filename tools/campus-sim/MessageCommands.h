#pragma once

#include "CommandArea.h"

#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

// Chat messages: relaying them to the receivers (a group's other members), the echo
// account's answers, receipts, the history by page, signing for notices, the sample
// university's past conversations and its sign-in pushes.
class MessageCommands : public QObject, public CommandArea
{
public:
    // `echoDelayMs`: the echo answers after the sender's own reply has arrived.
    MessageCommands(SampleData &data, Post &post, int echoDelayMs);

    Reply receipt(const Request &request, const Person *user);
    Reply sendMessage(const Request &request, const Person *user);
    Reply queryHisMessage(const Request &request, const Person *user);
    Reply signMass(const Request &request, const Person *user);

    // Keeps a message for history: the record as pushed, and the id the sender's own
    // device keeps it under.
    void keep(const QVariantMap &record, const QString &senderCopyId = QString());
    // The sample's sign-in pushes to the user (those to everyone and the user's own).
    void pushSignInMessages(const Person &user);
    // The latest line of each sample conversation marked to come again at sign-in.
    void pushLatestConversations(const Person &user);

private:
    // A message as kept for history: the record as pushed, who sent it to whom (or to
    // which group), and the id the sender's own device keeps it under.
    struct Kept
    {
        QVariantMap record;
        QString sender, receiver, group, senderCopyId;
    };
    void seedConversations();
    void echoBack(const QVariantMap &content);

    int m_echoDelayMs;
    QList<Kept> m_history;
    QStringList m_insCodes; // the sign-for notices sent out
};
