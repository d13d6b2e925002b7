/*
 * Asks the server for the directory changes since the stored address-book version, has the hub
 * store what comes back, and only then runs the caller's completion with the outcome. The session
 * stamp is taken before the call and checked first in the reply, so rows fetched for an ended
 * session do not reach the store.
 */
#include "data/DirectoryRefresh.h"

#include "data/DataEngine.h"

#include <QPointer>

void DirectoryRefresh::start(QObject *context, Completion completion, const std::optional<QString> &sessionId,
                             const std::optional<QString> &businessId)
{
    DataEngine *hub = DataEngine::getInstance();
    const SessionStamp session = hub->currentSession();
    // A null guard alone cannot tell a caller that gave no context from one whose context was
    // destroyed; hasContext keeps the difference, and only the first is still called back.
    const QPointer<QObject> guard(context);
    const bool hasContext = context != nullptr;
    hub->serverCall(QStringLiteral("refreshAdBook"),
        QVariantMap{{QStringLiteral("AddressBookVersion"), hub->addressBookVersion()}},
        [=](bool success, int, const std::optional<QString> &desc, const QVariant &data, const QVariantMap &) {
            DataEngine *hub = DataEngine::getInstance();
            if (!hub->stillCurrent(session, "refreshAdBook"))
                return;
            Outcome outcome = Outcome::ServerFailure;
            if (success) {
                const QVariant txl = data.toMap().value(QStringLiteral("txl"));
                outcome = hub->updateLocalDBContacts(txl, sessionId, businessId, true) ? Outcome::Done
                                                                                        : Outcome::StoreFault;
            }
            if (completion && (!hasContext || guard))
                completion(outcome, desc.value_or(QString()));
        });
}

QString DirectoryRefresh::outcomeText(const QString &action, Outcome outcome)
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
