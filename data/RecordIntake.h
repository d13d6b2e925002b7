#pragma once

#include "data/DataEngine.h"
#include "data/store/MessageIntake.h"

#include <QList>
#include <QStringList>
#include <QVariant>

class MessageDispatch;

// The intake of incoming records (push payloads, a check-in's offline list): each
// record stored and dispatched in a savepoint of its own within one transaction, the
// store synced to the disk, then the ids acknowledged with "receipt".
class RecordIntake
{
public:
    RecordIntake(DataEngine *hub, MessageDispatch &dispatch);

    // One record in a transaction of its own; no receipt is sent.
    DataEngine::Intake takeIn(const QVariantMap &record, const char *errorLog);
    // One list, with its receipts.
    DataEngine::IntakeResult takeIn(const QVariantList &records, const char *errorLog, bool stopAtSignOut);
    // Several lists, each in its transactions and with its receipts; one sync of the
    // store serves all the receipts that wait for it.
    QList<DataEngine::IntakeResult> takeInLists(const QList<QVariantList> &lists, const char *errorLog,
                                                bool stopAtSignOut);
    // The same for count lists, list i asked of listAt when its turn comes, its records
    // read ahead (MessageIntake::readIncoming) for the user signed in on this thread.
    // The commits of the first lists are synced on `kept` when given, else on one made here.
    QList<DataEngine::IntakeResult> takeInLists(
        qsizetype count, const std::function<QList<MessageIntake::Incoming>(qsizetype)> &listAt,
        const char *errorLog, bool stopAtSignOut, IntakeSyncAside *kept = nullptr);
    // Acknowledges stored incoming messages with "receipt".
    void sendReceipt(const QStringList &messageIds);

private:
    // One record inside the caller's intake transaction, in a savepoint of its own.
    DataEngine::Intake takeInOne(const MessageIntake::Incoming &record, const char *errorLog);

    DataEngine *m_hub;
    MessageDispatch &m_dispatch;
};
