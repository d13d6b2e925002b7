#pragma once

#include "data/store/MessageIntake.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class DataEngine;
class IntakeSyncAside;
class MessageDispatch;

// The intake of incoming records (push payloads, a check-in's offline list): each
// record stored and dispatched in a savepoint of its own within one transaction, the
// store synced to the disk, then the ids acknowledged with "receipt".
class RecordIntake
{
public:
    // What became of one incoming record.
    struct Taken
    {
        enum Outcome {
            NotTaken,      // not stored (store failure, unknown group): it is to come again
            Stored,        // stored and dispatched now
            AlreadyStored, // stored before: acknowledged again, not stored or dispatched
            Dropped,       // can never be stored (malformed, or its dispatch fails):
                           // acknowledged so that it stops coming, and not stored
        };
        Outcome outcome = NotTaken;
        QString messageId;
        QString businessId;
        // A stored "login_destory" command: the server has ended the sign-in.
        bool forcedSignOut = false;
        // Every outcome but NotTaken puts the id into the receipt.
        bool acknowledged() const { return outcome != NotTaken; }
    };

    // What became of the records of one list (a push payload, or one check-in's
    // offline list).
    struct ListTaken
    {
        QStringList receipts;   // the ids of the list's last receipt
        bool signedOut = false; // a "login_destory" record was stored
    };

    RecordIntake(DataEngine *hub, MessageDispatch &dispatch);

    // One record in a transaction of its own; no receipt is sent.
    Taken takeIn(const QVariantMap &record, const char *errorLog);
    // One list, with its receipts.
    ListTaken takeIn(const QVariantList &records, const char *errorLog, bool stopAtSignOut);
    // Several lists, each in its transactions and with its receipts; one sync of the
    // store serves all the receipts that wait for it.
    QList<ListTaken> takeInLists(const QList<QVariantList> &lists, const char *errorLog, bool stopAtSignOut);
    // The same for count lists, list i asked of listAt when its turn comes, its records
    // read ahead (MessageIntake::readIncoming) for the user signed in on this thread.
    // The commits of the first lists are synced on `kept` when given, else on one made here.
    QList<ListTaken> takeInLists(
        qsizetype count, const std::function<QList<MessageIntake::Incoming>(qsizetype)> &listAt,
        const char *errorLog, bool stopAtSignOut, IntakeSyncAside *kept = nullptr);
    // Acknowledges stored incoming messages with "receipt".
    void sendReceipt(const QStringList &messageIds);

private:
    // One record inside the caller's intake transaction, in a savepoint of its own.
    Taken takeInOne(const MessageIntake::Incoming &record, const char *errorLog);

    DataEngine *m_hub;
    MessageDispatch &m_dispatch;
};
