#include "data/DirectorySync.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/GlobalVariables.h"
#include "data/store/ContactDao.h"

#include <QPointer>
#include <QTimer>

#include <utility>

DirectorySync::DirectorySync(DataEngine *hub, GlobalVariables &globals) : m_hub(hub), m_globals(globals) {}

void DirectorySync::refresh(const std::optional<QString> &sessionId, const std::optional<QString> &businessId,
                            Apply when, QObject *context, Completion completion, std::function<void()> answered)
{
    send(sessionId, businessId, when, context, std::move(completion), std::move(answered));
}

void DirectorySync::findOut(std::function<void(const std::optional<OwedFindings::Answer> &answer)> ended)
{
    send(std::nullopt, std::nullopt, Apply::InReply, nullptr, {}, {}, std::move(ended));
}

void DirectorySync::send(const std::optional<QString> &sessionId, const std::optional<QString> &businessId,
                         Apply when, QObject *context, Completion completion, std::function<void()> answered,
                         std::function<void(const std::optional<OwedFindings::Answer> &)> heard)
{
    const SignInStamp signIn = m_hub->currentSignIn();
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    // Applies the reply and tells the outcome; on the main thread, in the sign-in the
    // refresh was sent in.
    const auto finish = [this, signIn, sessionId, businessId, guard, hasContext, completion](
                            bool success, const QString &description, const QVariant &txl) {
        if (!m_hub->stillCurrent(signIn, "refreshAdBook"))
            return false;
        Outcome outcome = Outcome::ServerFailure;
        if (success)
            outcome = apply(txl, sessionId, businessId, true) ? Outcome::Done : Outcome::StoreFault;
        if (completion && (!hasContext || guard))
            completion(outcome, description);
        return true;
    };
    m_hub->serverCall(QStringLiteral("refreshAdBook"),
        QVariantMap{{QStringLiteral("AddressBookVersion"), m_globals.addressBookVersion()}},
        [this, signIn, when, finish, answered, heard](
            bool success, int code, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            if (answered)
                answered();
            const QString description = desc.value_or(QString());
            const QVariant txl = success ? data.toMap().value(QStringLiteral("txl")) : QVariant();
            // Heard only in the refresh's sign-in: another's has nothing to find out.
            const auto tell = [heard, success, code, desc, data](bool inSignIn) {
                if (heard)
                    heard(inSignIn ? OwedFindings::answerOf(success, code, desc, data) : std::nullopt);
            };
            if (!m_hub->stillCurrent(signIn, "refreshAdBook"))
                return tell(false);
            if (when == Apply::InReply)
                tell(finish(success, description, txl));
            else
                QTimer::singleShot(0, m_hub, [finish, tell, success, description, txl] {
                    tell(finish(success, description, txl));
                });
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
    if (sendout && loaded > 0) {
        QVariantMap object;
        if (businessId)
            object.insert(QStringLiteral("businessId"), *businessId);
        if (sessionId)
            object.insert(QStringLiteral("sessionID"), *sessionId);
        NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange, object);
    }
    return true;
}

bool DirectorySync::store(const QVariantMap &txl, int *loaded, const ParsedJson::List &keptRows)
{
    if (loaded)
        *loaded = 0;
    // The version is stored only once the rows are: a failed load keeps the old
    // version, so the next delta brings the rows again.
    const auto updates = txl.constFind(QStringLiteral("updates"));
    if (keptRows.isValid()) {
        if (!ContactDao::updateDBWithSQLiteStatement(keptRows, false, loaded)) {
            qCWarning(lcData) << "directory delta not stored; the address-book version stays";
            return false;
        }
    } else if (updates != txl.cend()) {
        if (updates->typeId() != QMetaType::QVariantList) {
            qCWarning(lcData) << "directory delta whose \"updates\" is not a list; nothing loaded, the address-book "
                                 "version stays";
            return false;
        }
        if (!ContactDao::updateDBWithSQLiteStatement(updates->toList(), false, loaded)) {
            qCWarning(lcData) << "directory delta not stored; the address-book version stays";
            return false;
        }
    }
    m_globals.setValue(m_globals.addressBookVersionKey(), txl.value(QStringLiteral("version")));
    return true;
}
