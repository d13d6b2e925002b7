#include "data/roads/PublicRoads.h"

#include "base/BroadcastNames.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/TabRefresh.h"
#include "data/roads/SettledChanges.h"
#include "data/UserSettings.h"
#include "data/store/DataDictDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"

#include <QHash>

#include <atomic>

namespace {
const QString kOn = QStringLiteral("1");
// The last list of accounts that came could not be stored (a full disk): asked for again
// once the store has room. Lists are stored on the main thread and the store thread.
std::atomic<bool> g_appsUnstored{false};
const QString kOff = QStringLiteral("0");

// The subject of the changes of an account's receiving (one out at a time, the last kept).
QString receivingSubject(const QString &appId)
{
    return QStringLiteral("receiving/") + appId;
}

// The server has made the change: a row that could not be written is logged, and the
// next refresh of the accounts brings it.
// Every screen that shows the account reads it again once a change of it has settled.
void announceAccount(CommandRoad &road, const QString &appId)
{
    road.announcing([appId] { emit SettledChanges::instance().accountChanged(appId); });
}

// What the server holds of the user's accounts, read back from the apps list
// ("queryApps"), which is stored as every list is, so that every screen shows it: one
// request for every account value being found out. An account the list no longer holds
// holds nothing of the value (an empty text).
OwedFindings::Attempt appsList()
{
    const QString me = DataEngine::getInstance()->userId();
    const OwedFindings::Attempt ask = OwedFindings::asking(QStringLiteral("queryApps"), {{QStringLiteral("user_id"), me}});
    return [ask](const OwedFindings::Ended &ended) {
        ask([ended](const std::optional<OwedFindings::Answer> &answer) {
            if (answer && answer->success)
                PublicRoads::storeAppsReply(answer->data.toMap(), PublicRoads::Stamp::None);
            ended(answer);
        });
    };
}

// The apps of a list answered, by id; none when the answer holds no list (a refusal).
std::optional<QHash<QString, QVariantMap>> appsHeld(const OwedFindings::Answer &answer)
{
    const QVariant list = answer.data.toMap().value(QStringLiteral("apps"));
    if (!answer.success || list.typeId() != QMetaType::QVariantList)
        return std::nullopt;
    QHash<QString, QVariantMap> apps;
    for (const QVariant &entry : list.toList()) {
        const QVariantMap app = entry.toMap();
        apps.insert(JsonText::textOf(app, QStringLiteral("appId")), app);
    }
    return apps;
}

Findings::ValueRead appsRead(std::function<QString(const QVariantMap &app)> valueOf, const QString &appId)
{
    return {QStringLiteral("queryApps"), appsList(),
            [valueOf = std::move(valueOf), appId](const OwedFindings::Answer &answer) -> std::optional<QString> {
                const std::optional<QHash<QString, QVariantMap>> apps = appsHeld(answer);
                if (!apps)
                    return std::nullopt;
                const auto app = apps->constFind(appId);
                return app == apps->cend() ? QString() : valueOf(*app);
            }};
}

// A stored flag of the account, an empty text when it is not stored.
QString storedFlag(const QString &appId, const std::optional<QString> &(PublicAccount::*flag)() const)
{
    const std::optional<PublicAccount> account = PublicAccountDao::queryForId(appId);
    return account ? (*account.*flag)().value_or(QString()) : QString();
}

// Whether an app is on the home page, and where: the place counts only for one that is.
QString homePlace(const QString &isHome, const QString &sort)
{
    return isHome == kOn ? isHome + QLatin1Char('\n') + sort : isHome;
}

// The place of an app as the apps list holds it, as a command sends it, and as the store
// holds it (empty for an account not stored).
QString placeHeld(const QVariantMap &app)
{
    return homePlace(JsonText::textOf(app, QStringLiteral("isHome")), JsonText::textOf(app, QStringLiteral("userSort")));
}

QString placeSent(const QVariantMap &app)
{
    return homePlace(app.value(QStringLiteral("isHome")).toString(), app.value(QStringLiteral("sort")).toString());
}

QString placeStored(const QString &appId)
{
    const std::optional<PublicAccount> account = PublicAccountDao::queryForId(appId);
    return account ? homePlace(account->isHome().value_or(QString()), account->userSort().value_or(QString())) : QString();
}

bool storeFlags(const QString &command, const QString &appId, const PublicAccountDao::Flags &flags)
{
    if (!PublicAccountDao::setFlags(appId, flags))
        qCWarning(lcData).noquote() << command << "the account was not stored";
    NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
    return true;
}
} // namespace

bool PublicRoads::storeApps(const QVariant &apps, Stamp stamp)
{
    // A reply without a list is not an empty list: the stored accounts stay.
    if (apps.typeId() != QMetaType::QVariantList)
        return false;
    if (!PublicAccountDao::updateDBWithSQLiteStatement(apps.toList())) {
        qCWarning(lcData) << "the public accounts were not stored";
        g_appsUnstored = true;
        return false;
    }
    g_appsUnstored = false;
    if (stamp == Stamp::Time)
        UserSettings::stampPublicRefresh();
    NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
    return true;
}

bool PublicRoads::storeAppsReply(const QVariantMap &data, Stamp stamp)
{
    const bool stored = storeApps(data.value(QStringLiteral("apps")), stamp);
    const QVariant dict = data.value(QStringLiteral("dict"));
    if (dict.typeId() == QMetaType::QVariantList
        && !DataDictDao::updateDataDictWithType(dict.toList(), QStringLiteral("6")))
        qCWarning(lcData) << "the app categories were not stored";
    return stored;
}

bool PublicRoads::appsUnstored()
{
    return g_appsUnstored.load();
}

CommandRoad PublicRoads::refreshApps(const QVariantMap &params, Stamp stamp)
{
    CommandRoad road(QStringLiteral("queryApps"), params);
    // What could not be stored is logged; the next refresh brings it again.
    road.keeping([stamp](const CommandRoad::Outcome &answer) {
        storeAppsReply(answer.data.toMap(), stamp);
        return true;
    });
    return road;
}

CommandRoad PublicRoads::follow(const QString &appId, bool clearHome)
{
    CommandRoad road(QStringLiteral("subscribe"),
                     {{QStringLiteral("publicId"), appId}, {QStringLiteral("userId"), DataEngine::getInstance()->userId()}});
    road.oneAtATime()
        .findingOutByReading(QStringLiteral("subscription/") + appId,
                             appsRead(CommandRoad::textAt(QStringLiteral("subscribeStatus")), appId),
                             [](const QVariantMap &) { return kOn; }, storedFlag(appId, &PublicAccount::subscribeStatus))
        .succeedsWhen(CommandRoad::hasResult)
        .keeping([appId, clearHome](const CommandRoad::Outcome &) {
            PublicAccountDao::Flags flags;
            flags.subscribeStatus = kOn;
            flags.isReceive = kOn;
            if (clearHome)
                flags.isHome = kOff;
            return storeFlags(QStringLiteral("subscribe"), appId, flags);
        });
    announceAccount(road, appId);
    return road;
}

CommandRoad PublicRoads::unfollow(const QString &appId, const QString &sessionId)
{
    CommandRoad road(QStringLiteral("unsubscribe"),
                     {{QStringLiteral("publicId"), appId}, {QStringLiteral("userId"), DataEngine::getInstance()->userId()}});
    road.oneAtATime()
        .findingOutByReading(QStringLiteral("subscription/") + appId,
                             appsRead(CommandRoad::textAt(QStringLiteral("subscribeStatus")), appId),
                             [](const QVariantMap &) { return kOff; }, storedFlag(appId, &PublicAccount::subscribeStatus))
        .succeedsWhen(CommandRoad::hasResult)
        .keeping([appId, sessionId](const CommandRoad::Outcome &) {
            MessageSessionDao::deleteMessageSession(sessionId);
            MessageDao::deleteMessageBysessionId(sessionId);
            PublicAccountDao::Flags flags;
            flags.subscribeStatus = kOff;
            flags.isHome = kOff;
            return storeFlags(QStringLiteral("unsubscribe"), appId, flags);
        });
    announceAccount(road, appId);
    return road;
}

CommandRoad PublicRoads::setReceiving(const QString &appId, bool receive)
{
    const QString flag = receive ? kOn : kOff;
    CommandRoad road(QStringLiteral("setMsgReceiveFlag"), {{QStringLiteral("publicId"), appId},
                                                           {QStringLiteral("userId"), DataEngine::getInstance()->userId()},
                                                           {QStringLiteral("flag"), flag}});
    // A switch: its changes go in turn, and the last one turned is kept.
    road.latestWins(appId)
        .findingOutByReading(receivingSubject(appId), appsRead(CommandRoad::textAt(QStringLiteral("isReceive")), appId),
                             [flag](const QVariantMap &) { return flag; }, storedFlag(appId, &PublicAccount::isReceive))
        .succeedsWhen(CommandRoad::hasResult)
        .keeping([appId, flag](const CommandRoad::Outcome &) {
            PublicAccountDao::Flags flags;
            flags.isReceive = flag;
            if (PublicAccountDao::setFlags(appId, flags))
                return true;
            // The server took it: the switch stays where the user put it, and says that
            // the local copy lags.
            qCWarning(lcData) << "setMsgReceiveFlag: the account was not stored";
            return false;
        });
    announceAccount(road, appId);
    return road;
}

CommandRoad PublicRoads::setHomeApp(const QString &appId, bool home, const QString &sort)
{
    CommandRoad road(QStringLiteral("updateSingleAppHomeStatus"), {{QStringLiteral("appId"), appId},
                                                                   {QStringLiteral("sort"), sort},
                                                                   {QStringLiteral("isHome"), home ? kOn : kOff}});
    // The sort changes only now that the server took it: an account written later must
    // not carry a sort the server refused.
    road.oneAtATime()
        .findingOutByReading(QStringLiteral("home/") + appId, appsRead(placeHeld, appId), placeSent, placeStored(appId))
        .keeping([appId, home, sort](const CommandRoad::Outcome &) {
            PublicAccountDao::Flags flags;
            flags.isHome = home ? kOn : kOff;
            flags.userSort = sort;
            flags.userSortInExtraFields = true;
            return storeFlags(QStringLiteral("updateSingleAppHomeStatus"), appId, flags);
        });
    announceAccount(road, appId);
    return road;
}

CommandRoad PublicRoads::setHomeApps(const QVariantList &apps)
{
    CommandRoad road(QStringLiteral("setHomeApps"), {{QStringLiteral("apps"), apps}});
    // The home page as a whole: the place of each app the list names, in one text.
    const auto places = [apps](const std::function<QString(const QString &appId)> &placeOf) {
        QStringList entries;
        for (const QVariant &entry : apps) {
            const QString appId = entry.toMap().value(QStringLiteral("appId")).toString();
            entries.append(appId + QLatin1Char('=') + placeOf(appId));
        }
        entries.sort();
        return entries.join(QLatin1Char(';'));
    };
    QHash<QString, QVariantMap> sent;
    for (const QVariant &entry : apps)
        sent.insert(entry.toMap().value(QStringLiteral("appId")).toString(), entry.toMap());
    const QString askedPlaces = places([&sent](const QString &appId) { return placeSent(sent.value(appId)); });
    const Findings::ValueRead read{
        QStringLiteral("queryApps"), appsList(),
        [places](const OwedFindings::Answer &answer) -> std::optional<QString> {
            const std::optional<QHash<QString, QVariantMap>> held = appsHeld(answer);
            if (!held)
                return std::nullopt;
            return places([&held](const QString &appId) {
                const auto app = held->constFind(appId);
                return app == held->cend() ? QString() : placeHeld(*app);
            });
        }};
    // The home page hears the outcome either way, with the text it shows.
    road.oneAtATime()
        .findingOutByReading(QStringLiteral("homeApps"), read, [askedPlaces](const QVariantMap &) { return askedPlaces; },
                             places(placeStored))
        .keeping(
            [apps](const CommandRoad::Outcome &answer) {
                if (answer.done()) {
                    for (const QVariant &entry : apps) {
                        const QVariantMap app = entry.toMap();
                        PublicAccountDao::Flags flags;
                        flags.isHome = app.value(QStringLiteral("isHome")).toString();
                        flags.userSort = app.value(QStringLiteral("sort")).toString();
                        if (!PublicAccountDao::setFlags(app.value(QStringLiteral("appId")).toString(), flags))
                            qCWarning(lcData) << "setHomeApps: a home app's new place could not be stored";
                    }
                }
                NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention,
                    answer.done() ? QStringLiteral("操作成功！")
                                  : CommandRoad::failureText(QStringLiteral("操作失败！"), answer));
                TabRefresh::setNeeded(true);
                return true;
            },
            CommandRoad::When::Always);
    return road;
}

CommandRoad PublicRoads::sendMenuClick(const QString &appId, const QVariant &key)
{
    // The account answers with a message of its own, by push.
    CommandRoad road(QStringLiteral("sendEvent"), {{QStringLiteral("eventType"), QStringLiteral("CLICK")},
                                                   {QStringLiteral("eventKey"), key},
                                                   {QStringLiteral("senderId"), DataEngine::getInstance()->userId()},
                                                   {QStringLiteral("publicId"), appId}});
    road.oneAtATime();
    return road;
}

std::optional<bool> PublicRoads::receivingAsked(const QString &appId)
{
    const std::optional<QVariantMap> asked = CommandRoad::askedOut(receivingSubject(appId));
    if (!asked)
        return std::nullopt;
    return asked->value(QStringLiteral("flag")).toString() == kOn;
}
