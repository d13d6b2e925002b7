#include "data/DirectorySync.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/GlobalVariables.h"
#include "data/store/ContactDao.h"

#include <QTimer>

DirectorySync::DirectorySync(DataEngine *hub, GlobalVariables &globals) : m_hub(hub), m_globals(globals) {}

void DirectorySync::refresh(const std::optional<QString> &sessionId, const std::optional<QString> &businessId)
{
    const SessionStamp session = m_hub->currentSession();
    m_hub->serverCall(QStringLiteral("refreshAdBook"),
        QVariantMap{{QStringLiteral("AddressBookVersion"), m_globals.addressBookVersion()}},
        [this, session, sessionId, businessId](
            bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (!success)
                return;
            const QVariant txl = data.toMap().value(QStringLiteral("txl"));
            QTimer::singleShot(0, m_hub, [this, session, txl, sessionId, businessId] {
                if (m_hub->stillCurrent(session, "refreshAdBook"))
                    apply(txl, sessionId, businessId, true);
            });
        });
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
