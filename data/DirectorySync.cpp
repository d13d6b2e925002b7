/*
 * Collects requests for a directory refresh, sends one server call for the whole batch, stores the
 * delta it brings and tells the waiting callers how it went. A request passes through ask into
 * m_waiting, sendWaiting takes the list a turn later, and send keeps the batch until the reply.
 * m_scheduled and m_out, guarded with the list by the mutex, hold this to one planned send and one
 * call in flight.
 */
#include "data/DirectorySync.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/GlobalVariables.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ChatSessions.h"
#include "data/store/ContactDao.h"
#include "data/store/SessionIds.h"

#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>

#include <algorithm>

#include <utility>

DirectorySync::DirectorySync(DataEngine *hub, GlobalVariables &globals) : m_hub(hub), m_globals(globals) {}

void DirectorySync::refresh(const std::optional<QString> &sessionId, const std::optional<QString> &businessId,
                            Apply when, QObject *context, Completion completion, std::function<void()> answered)
{
    // The flag is kept beside the QPointer because that also turns null when the context is
    // destroyed; together they tell "none given" from "gone".
    ask(Ask{m_hub->currentSignIn(), sessionId, businessId, when, context, context != nullptr, std::move(completion),
            std::move(answered), {}});
}

void DirectorySync::findOut(std::function<void(const std::optional<OwedFindings::Answer> &answer)> ended)
{
    ask(Ask{m_hub->currentSignIn(), std::nullopt, std::nullopt, Apply::InReply, nullptr, false, {}, {}, std::move(ended)});
}

void DirectorySync::ask(Ask asked)
{
    QMutexLocker lock(&m_mutex);
    m_waiting.append(std::move(asked));
    // With a call out or a send already planned, queueing is enough: that send, or the reply's
    // last step, picks the ask up. Three asks in one turn append three entries but plan one send.
    if (m_out || m_scheduled)
        return;
    m_scheduled = true;
    // The timer below needs an event dispatcher in the calling thread; a thread without one posts
    // the send to the hub's thread instead.
    lock.unlock();
    // Asked again in the same turn (a pushed batch of command records, each of which
    // changed the directory): one refresh for all of them, at the end of the turn.
    if (QThread::currentThread()->eventDispatcher())
        QTimer::singleShot(0, [this] { sendWaiting(); });
    else
        QMetaObject::invokeMethod(m_hub, [this] { sendWaiting(); }, Qt::QueuedConnection);
}

void DirectorySync::sendWaiting()
{
    QMutexLocker lock(&m_mutex);
    m_scheduled = false;
    if (m_out || m_waiting.isEmpty())
        return;
    QList<Ask> asks = std::exchange(m_waiting, {});
    const SignInStamp signIn = m_hub->currentSignIn();
    // What an ended sign-in asked is answered with nothing, on the main thread: a new
    // sign-in's refresh is its own.
    QList<Ask> stale;
    for (auto it = asks.begin(); it != asks.end();) {
        if (it->signIn.generation == signIn.generation) {
            ++it;
        } else {
            stale.append(std::move(*it));
            it = asks.erase(it);
        }
    }
    // Set under the same lock that emptied the list, so an ask from another thread either went
    // into this batch or finds m_out true and waits. It stays false when every ask was stale,
    // since no reply would come to clear it.
    m_out = !asks.isEmpty();
    lock.unlock();
    if (!stale.isEmpty()) {
        QMetaObject::invokeMethod(m_hub, [stale] {
            for (const Ask &a : stale) {
                if (a.answered)
                    a.answered();
                if (a.heard)
                    a.heard(std::nullopt);
            }
        }, Qt::QueuedConnection);
    }
    if (!asks.isEmpty())
        send(signIn, std::move(asks));
}

void DirectorySync::send(const SignInStamp &signIn, QList<Ask> asks)
{
    // One ask that needs the delta in the reply's turn pulls the whole batch forward, because the
    // delta is stored once for all of them.
    const bool inReply = std::any_of(asks.cbegin(), asks.cend(), [](const Ask &a) { return a.when == Apply::InReply; });
    // The version is read at sending, not when the asks were made, so a follow-up refresh starts
    // from the version the one before it stored.
    m_hub->serverCall(QStringLiteral("refreshAdBook"),
        QVariantMap{{QStringLiteral("AddressBookVersion"), m_globals.addressBookVersion()}},
        [this, signIn, asks, inReply](
            bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            // Runs before the sign-in check and before any storing, so it comes even when the
            // reply is then dropped.
            for (const Ask &a : asks) {
                if (a.answered)
                    a.answered();
            }
            // Applies the reply and tells each ask the outcome, in the sign-in the refresh
            // was sent in. A finding hears the server's answer only once the delta is in
            // the store: a refusal, or a delta the store refused, tells it nothing yet.
            const auto finish = [this, signIn, asks, success, code, desc, data] {
                if (!m_hub->stillCurrent(signIn, "refreshAdBook")) {
                    for (const Ask &a : asks) {
                        if (a.heard)
                            a.heard(std::nullopt);
                    }
                    return;
                }
                Outcome outcome = Outcome::ServerFailure;
                int loaded = 0;
                if (success) {
                    const QVariantMap delta = data.toMap().value(QStringLiteral("txl")).toMap();
                    outcome = !delta.contains(QStringLiteral("updates")) || store(delta, &loaded) ? Outcome::Done
                                                                                                 : Outcome::StoreFault;
                }
                if (loaded > 0) {
                    // Told once for each change asked about (a rename names its group's chat).
                    QSet<QString> told;
                    for (const Ask &a : asks) {
                        // The \x01 stands for a value not given, keeping it apart from an empty
                        // one. Two plain asks share one key and a rename has its own, so these
                        // three asks give two announcements.
                        const QString key = a.sessionId.value_or(QStringLiteral("\x01")) + QLatin1Char('\n')
                                            + a.businessId.value_or(QStringLiteral("\x01"));
                        if (!told.contains(key)) {
                            told.insert(key);
                            announce(a.sessionId, a.businessId);
                        }
                    }
                }
                std::optional<OwedFindings::Answer> answer = OwedFindings::answerOf(success, code, desc, data);
                if (answer && outcome != Outcome::Done)
                    answer->success = false;
                for (const Ask &a : asks) {
                    if (a.completion && (!a.hasContext || a.context))
                        a.completion(outcome, desc.value_or(QString()));
                    if (a.heard)
                        a.heard(answer);
                }
            };
            // Called without the mutex held: the callbacks may ask for another refresh, and ask
            // locks it.
            if (inReply)
                finish();
            else
                QTimer::singleShot(0, m_hub, finish);
            // Asked while this one was out: one more refresh goes after it.
            QMutexLocker lock(&m_mutex);
            // Cleared after an immediate finish, so asks made by its callbacks are in the list by
            // now and get their send here. A postponed finish was posted first and therefore
            // stores its version before that send reads it.
            m_out = false;
            if (!m_waiting.isEmpty() && !m_scheduled) {
                m_scheduled = true;
                QTimer::singleShot(0, m_hub, [this] { sendWaiting(); });
            }
        });
}

QString DirectorySync::outcomeText(const QString &action, Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return QString();
    case Outcome::ServerFailure:
        return action + QStringLiteral("成功：服务器同步失败！");
    case Outcome::StoreFault:
        return action + QStringLiteral("成功:本地更新失败！");
    }
    return QString();
}

bool DirectorySync::apply(const QVariant &txl, const std::optional<QString> &sessionId,
                          const std::optional<QString> &businessId, bool sendout)
{
    const QVariantMap delta = txl.toMap();
    if (!delta.contains(QStringLiteral("updates")))
        return true;
    int loaded = 0;
    if (!store(delta, &loaded))
        return false;
    if (sendout && loaded > 0)
        announce(sessionId, businessId);
    return true;
}

void DirectorySync::announce(const std::optional<QString> &sessionId, const std::optional<QString> &businessId)
{
    QVariantMap object;
    if (businessId)
        object.insert(QStringLiteral("businessId"), *businessId);
    if (sessionId)
        object.insert(QStringLiteral("sessionID"), *sessionId);
    NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange, object);
}

bool DirectorySync::store(const QVariantMap &txl, int *loaded, const ParsedJson::List &keptRows)
{
    // Zeroed first and set again only at the end, so each failing path reports 0, even when a load
    // had already counted rows.
    if (loaded)
        *loaded = 0;
    const auto updates = txl.constFind(QStringLiteral("updates"));
    // Valid keptRows take the place of "updates", whose type then does not matter. A missing
    // "updates" passes too and leads straight to the version.
    if (!keptRows.isValid() && updates != txl.cend() && updates->typeId() != QMetaType::QVariantList) {
        qCWarning(lcData) << "directory delta whose \"updates\" is not a list; nothing loaded, the address-book "
                             "version stays";
        return false;
    }
    // The version is stored only once the rows are: a failed load keeps the old
    // version, so the next delta brings the rows again.
    int rows = 0;
    QStringList retitled;
    if (keptRows.isValid() || updates != txl.cend()) {
        const bool stored = ChatSessions::loadFollowingGroupNames(
            [&] {
                return keptRows.isValid() ? ContactDao::updateDBWithSQLiteStatement(keptRows, false, &rows)
                                          : ContactDao::updateDBWithSQLiteStatement(updates->toList(), false, &rows);
            },
            &retitled);
        if (!stored) {
            qCWarning(lcData) << "directory delta not stored; the address-book version stays";
            return false;
        }
    }
    m_globals.setValue(m_globals.addressBookVersionKey(), txl.value(QStringLiteral("version")));
    if (loaded)
        *loaded = rows;
    // Renames are told whatever the caller chose about its own announcement: apply with sendout
    // false still gets here. It comes after the version is stored, so listeners find rows and
    // version in step.
    announceRenamed(retitled);
    return true;
}

void DirectorySync::announceRenamed(const QStringList &groupIds)
{
    // A refresh that renamed two groups posts two messages from here, and send then posts its own
    // for the asks when rows were written, so a listener can be told more than once.
    for (const QString &groupId : groupIds) {
        emit SettledChanges::instance().groupChanged(groupId);
        announce(SessionIds::ofGroup(groupId), QStringLiteral("updateGrpName"));
    }
}
