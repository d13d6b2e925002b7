#include "data/RecordIntake.h"

#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/MessageDispatch.h"
#include "data/store/IntakeTransaction.h"
#include "data/store/MessageIntake.h"

#include <QSet>

RecordIntake::RecordIntake(DataEngine *hub, MessageDispatch &dispatch) : m_hub(hub), m_dispatch(dispatch) {}

void RecordIntake::sendReceipt(const QStringList &messageIds)
{
    // A receipt has no reply worth keeping: it is sent without a look into the reply
    // cache, and enciphered off the intake's thread.
    m_hub->serverEngine()->sendAside(QStringLiteral("receipt"),
                                     QVariantMap{{QStringLiteral("MSGS"), QVariant(messageIds)}});
}

namespace {
// A record that is dropped is named by its id alone: its content is the user's.
void logDropped(const char *errorLog, const QString &what, const std::optional<QString> &id)
{
    QString quoted; // quoted and escaped, whatever the server put in it
    if (id)
        QDebug(&quoted) << *id;
    qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(what) << (id ? quoted : QStringLiteral("(none)"));
}
}

RecordIntake::Taken RecordIntake::takeIn(const QVariantMap &record, const char *errorLog)
{
    Taken intake;
    {
        IntakeTransaction transaction;
        intake = takeInOne(MessageIntake::readIncoming(record, m_hub->userId()), errorLog);
        if (!transaction.commit() && intake.outcome == Taken::Stored)
            intake.outcome = Taken::NotTaken;
    }
    if (intake.outcome != Taken::Dropped && intake.outcome != Taken::NotTaken && !IntakeTransaction::syncCommitted())
        intake.outcome = Taken::NotTaken;
    return intake;
}

RecordIntake::ListTaken RecordIntake::takeIn(const QVariantList &records, const char *errorLog, bool stopAtSignOut)
{
    return takeInLists({records}, errorLog, stopAtSignOut).value(0);
}

QList<RecordIntake::ListTaken> RecordIntake::takeInLists(
    const QList<QVariantList> &lists, const char *errorLog, bool stopAtSignOut)
{
    const QString userId = m_hub->userId();
    return takeInLists(
        lists.size(), [&](qsizetype i) { return MessageIntake::readIncoming(lists.at(i), userId); }, errorLog,
        stopAtSignOut);
}

QList<RecordIntake::ListTaken> RecordIntake::takeInLists(qsizetype count,
    const std::function<QList<MessageIntake::Incoming>(qsizetype)> &listAt, const char *errorLog, bool stopAtSignOut,
    IntakeSyncAside *kept)
{
    // An acknowledged id, and whether it stands only once the store is on the disk.
    using Entry = QPair<QString, bool>;
    struct Receipt
    {
        qsizetype list; // the list whose final receipt this is, or -1
        QList<Entry> entries;
        bool hadRecords; // the list held records (an empty list is acknowledged empty)
    };
    QList<ListTaken> results(count);
    QList<Receipt> waiting;
    DataEngine::RecordBatch batch;
    // One sync of the store covers every commit before it: the receipts waiting for
    // their commits to reach the disk go out after it, in order. Should it fail, only
    // the ids of records that can never be stored go out; the others come again. A list
    // of records none of which is acknowledged has no receipt: an empty one would tell
    // the server nothing, and the records come again anyway.
    const auto send = [&](const QList<Receipt> &receipts, bool durable) {
        for (const Receipt &receipt : receipts) {
            QStringList ids;
            for (const auto &[id, needsDisk] : receipt.entries)
                if (durable || !needsDisk)
                    ids.append(id);
            if (!ids.isEmpty() || !receipt.hadRecords)
                sendReceipt(ids);
            if (receipt.list >= 0)
                results[receipt.list].receipts = ids;
        }
    };
    // While later lists are still to be taken in, the disk is waited for aside: the
    // receipts of the lists committed before a sync there go out as soon as it has
    // ended, and their requests travel while this thread takes in the next lists. A
    // sync that fails there leaves its receipts to the sync of this thread at the end.
    std::optional<IntakeSyncAside> own; // made at the first sync aside when the caller keeps none
    IntakeSyncAside *aside = kept;
    QList<Receipt> syncingAside; // the receipts of the lists before the sync under way aside
    const auto collectAside = [&](bool wait) {
        if (syncingAside.isEmpty())
            return;
        const std::optional<bool> synced = wait ? aside->wait() : aside->outcome();
        if (!synced && !wait)
            return; // still under way
        if (synced.value_or(false)) {
            send(syncingAside, true);
        } else {
            syncingAside.append(waiting);
            waiting = std::move(syncingAside);
        }
        syncingAside.clear();
    };
    const auto syncAside = [&] {
        collectAside(false);
        if (!syncingAside.isEmpty() || waiting.isEmpty())
            return;
        if (!aside)
            aside = &own.emplace();
        if (aside->start())
            syncingAside = std::exchange(waiting, {});
    };
    const auto sendWaiting = [&] {
        collectAside(true);
        if (waiting.isEmpty())
            return;
        const bool durable = IntakeTransaction::syncCommitted();
        send(waiting, durable);
        waiting.clear();
    };

    for (qsizetype list = 0; list < count; ++list) {
        const QList<MessageIntake::Incoming> records = listAt(list);
        QList<Entry> acknowledged; // in record order, each id once
        acknowledged.reserve(records.size());
        QSet<QString> seen;
        seen.reserve(records.size());
        bool ended = false;
        qsizetype next = 0;
        do {
            QList<Entry> taken;
            taken.reserve(records.size() - next);
            QList<QString> storedNow; // waits for this transaction's commit
            bool signOut = false;
            bool committed = false;
            {
                IntakeTransaction transaction;
                while (next < records.size() && !signOut) {
                    const Taken intake = takeInOne(records.at(next++), errorLog);
                    if (!intake.acknowledged())
                        continue;
                    if (intake.outcome == Taken::Stored)
                        storedNow.append(intake.messageId);
                    taken.append({intake.messageId, intake.outcome != Taken::Dropped});
                    signOut = intake.outcome == Taken::Stored && intake.forcedSignOut;
                }
                // The broadcasts and requests of the stored records run here, once committed.
                committed = transaction.commit();
            }
            // What a failed transaction stored is not acknowledged (nor a second copy of
            // it in the same list, which found it stored).
            const QSet<QString> undone =
                committed ? QSet<QString>() : QSet<QString>(storedNow.cbegin(), storedNow.cend());
            for (const Entry &entry : std::as_const(taken)) {
                if (undone.contains(entry.first))
                    continue;
                const qsizetype before = seen.size();
                seen.insert(entry.first);
                if (seen.size() != before)
                    acknowledged.append(entry);
            }
            if (signOut && committed) {
                // The forced sign-out: what came before it and it are acknowledged at once.
                ended = stopAtSignOut;
                waiting.append({ended ? list : -1, acknowledged, true});
                sendWaiting();
                results[list].signedOut = true;
            }
        } while (next < records.size() && !ended);
        if (ended)
            break; // the sign-in is over
        waiting.append({list, acknowledged, !records.isEmpty()});
        if (list + 1 < count)
            syncAside();
    }
    sendWaiting();
    return results;
}

RecordIntake::Taken RecordIntake::takeInOne(const MessageIntake::Incoming &record, const char *errorLog)
{
    Taken intake;
    try {
        // The dispatch runs in the record's frame: the record and what its dispatch
        // changed are kept whole or not at all (a dispatch that writes nothing needs no
        // savepoint for that).
        const bool command = MessageDispatch::writesStore(record.message);
        const MessageIntake::Taken taken = MessageIntake::takeIn(
            record, true,
            [this, &record](const Message &message) { return m_dispatch.deal(message, record.announcement); },
            command ? MessageIntake::DispatchWrites::Maybe : MessageIntake::DispatchWrites::Never);
        intake.messageId = taken.id.value_or(QString());
        switch (taken.outcome) {
        case MessageIntake::Taken::AlreadyStored:
            // Not stored or dispatched again; acknowledged again, since the server hands
            // a record back at every check-in until a receipt for it arrives.
            intake.outcome = Taken::AlreadyStored;
            return intake;
        case MessageIntake::Taken::Malformed:
            // No later try can store it: acknowledged, so that it does not come back for ever.
            logDropped(errorLog, QStringLiteral("record with %1 dropped, id").arg(QLatin1String(taken.fault)),
                       taken.id);
            if (taken.id)
                intake.outcome = Taken::Dropped;
            return intake;
        case MessageIntake::Taken::Refused:
            // It would fail the same way each time it came: undone and acknowledged.
            logDropped(errorLog, QStringLiteral("record whose dispatch fails dropped, id"), taken.id);
            intake.outcome = Taken::Dropped;
            return intake;
        case MessageIntake::Taken::NoSession:
        case MessageIntake::Taken::Failed:
            // Not stored: not acknowledged, so it comes again.
            return intake;
        case MessageIntake::Taken::Stored:
            break;
        }
        intake.outcome = Taken::Stored;
        intake.businessId = taken.businessId.value_or(QString());
        // Only a command ends the sign-in: a chat record may carry any "businessId".
        intake.forcedSignOut = command && intake.businessId == QLatin1String("login_destory");
    } catch (const std::exception &e) {
        qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(QString::fromUtf8(e.what()));
        intake = Taken();
    } catch (...) {
        qCWarning(lcData).noquote() << QString::fromLatin1(errorLog).arg(QStringLiteral("unknown failure"));
        intake = Taken();
    }
    return intake;
}
