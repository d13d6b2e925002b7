#include "data/roads/ProfileRoads.h"

#include "base/BroadcastNames.h"
#include "base/JsonText.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/DirectorySync.h"
#include "data/SettingsKeys.h"
#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/roads/SettledChanges.h"
#include "data/store/ChatSessions.h"
#include "data/store/ContactDao.h"

namespace {
// What counts as saved differs by setting: the name, the contact details and the friend
// range ask for a "result" in the answer's data; the work state and the labels count
// the success flag alone.
enum class Saved { WithResult, OnSuccess };

// Every screen that shows the profile reads it again once a change of it has settled.
void announceProfile(CommandRoad &road)
{
    road.announcing([] { emit SettledChanges::instance().profileChanged(); });
}

// A profile command and the one step that stores the setting it saves.
CommandRoad profileCommand(const QString &command, const QVariantMap &params, Saved saved, std::function<void()> store)
{
    CommandRoad road(command, params);
    road.oneAtATime();
    announceProfile(road);
    if (saved == Saved::WithResult)
        road.succeedsWhen(CommandRoad::hasResult);
    road.keeping([store = std::move(store)](const CommandRoad::Outcome &) {
        store();
        return true;
    });
    return road;
}

// What the server holds of the signed-in user's profile, read back from the user's own
// information ("queryUserInfo"): one request for every value of it being found out.
Findings::ValueRead profileRead(std::function<QString(const QVariantMap &user)> valueOf)
{
    const QString me = DataEngine::getInstance()->userId();
    return {QStringLiteral("queryUserInfo\n") + me,
            OwedFindings::asking(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), me}}),
            [me, valueOf = std::move(valueOf)](const OwedFindings::Answer &answer) -> std::optional<QString> {
                const QVariantMap user = answer.data.toMap().value(QStringLiteral("user")).toMap();
                if (!answer.success || JsonText::textOf(user, QStringLiteral("userId")) != me)
                    return std::nullopt;
                return valueOf(user);
            }};
}

// A profile value sent as the parameter `key`, which the user's information holds under
// the same name: found out by reading it back.
CommandRoad &readingBack(CommandRoad &road, const QString &key, const QString &before,
                         std::function<void(const QString &held)> keepHeld)
{
    return road.findingOutByReading(key, profileRead(CommandRoad::textAt(key)), CommandRoad::textAt(key), before,
                                    std::move(keepHeld));
}

// Stores a full directory {"version", "updates"}; false when nothing was stored.
bool storeFullDirectory(const QVariantMap &txl)
{
    const QVariant updates = txl.value(QStringLiteral("updates"));
    if (updates.typeId() != QMetaType::QVariantList) {
        qCWarning(lcData) << "forced directory reload without rows; the directory stays";
        return false;
    }
    QStringList renamed;
    if (!ChatSessions::loadFollowingGroupNames(
            [&updates] { return ContactDao::updateDBWithSQLiteStatement(updates.toList(), true); }, &renamed))
        return false;
    DirectorySync::announceRenamed(renamed);
    // The version follows the rows only once they are stored.
    DataEngine *hub = DataEngine::getInstance();
    const QVariant version = txl.value(QStringLiteral("version"));
    if (version.isValid() && !version.isNull())
        hub->setGlobalVar(hub->addressBookVersionKey(), version.toString());
    return true;
}
} // namespace

CommandRoad ProfileRoads::saveContactInfo(const QString &parameter, const QString &value, const QString &settingKey,
                                          const QString &linkInfoState)
{
    CommandRoad road = profileCommand(
        QStringLiteral("updateUserInfo"), {{parameter, value}, {QStringLiteral("linkInfoState"), linkInfoState}},
        Saved::WithResult, [settingKey, value, linkInfoState] {
            DataEngine::getInstance()->setGlobalVars(
                {{settingKey, value}, {QString(SettingsKeys::kLinkInfoState), linkInfoState}});
        });
    // The detail and who may see it, as one value.
    const QString state = QStringLiteral("linkInfoState");
    const auto both = [parameter, state](const QVariantMap &map) {
        return JsonText::textOf(map, parameter) + QLatin1Char('\n') + JsonText::textOf(map, state);
    };
    const QString before = UserSettings::text(settingKey) + QLatin1Char('\n') + UserSettings::text(SettingsKeys::kLinkInfoState);
    road.findingOutByReading(parameter, profileRead(both), both, before, [settingKey](const QString &held) {
        DataEngine::getInstance()->setGlobalVars({{settingKey, held.section(QLatin1Char('\n'), 0, 0)},
                                                  {QString(SettingsKeys::kLinkInfoState), held.section(QLatin1Char('\n'), 1)}});
    });
    return road;
}

CommandRoad ProfileRoads::saveName(const QString &name)
{
    const QString key = QStringLiteral("userName");
    CommandRoad road = profileCommand(QStringLiteral("updateUserInfo"), {{key, name}, {QStringLiteral("linkInfoState"), QString()}},
                                      Saved::WithResult, [name] {
                                          UserSettings::setUserName(name);
                                          TabRefresh::setNeeded(true);
                                      });
    readingBack(road, key, UserSettings::userName(), [](const QString &held) {
        UserSettings::setUserName(held);
        TabRefresh::setNeeded(true);
    });
    return road;
}

CommandRoad ProfileRoads::saveLabels(const QString &userTags, const QString &stored)
{
    CommandRoad road = profileCommand(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), userTags}},
                                      Saved::OnSuccess, [stored] { UserSettings::setTags(stored); });
    // The labels are a set: the same labels picked in another order are the same change.
    // No read of the server tells them.
    road.askedAs({{QStringLiteral("userTags"), CommandRoad::sortedList(userTags)}})
        .settingUnread(QStringLiteral("userTags"));
    return road;
}

CommandRoad ProfileRoads::saveWorkStatus(const QString &state, bool announced)
{
    const QVariantMap params{{QStringLiteral("workStatus"), state}};
    const auto store = [state] { UserSettings::setWorkStatus(state); };
    // No read of the server tells the work state.
    const QString subject = QStringLiteral("workStatus");
    if (!announced) {
        CommandRoad road = profileCommand(QStringLiteral("updateUserInfo"), params, Saved::OnSuccess, store);
        road.settingUnread(subject);
        return road;
    }
    // The me tab hears of every outcome, a failure to reach the server too, and an
    // outcome that is not known as such (the state asked is kept meanwhile).
    CommandRoad road(QStringLiteral("updateUserInfo"), params);
    announceProfile(road);
    road.oneAtATime().settingUnread(subject).keeping(
        [store](const CommandRoad::Outcome &answer) {
            if (answer.done() || answer.unknown())
                store();
            NotificationCenter::defaultCenter().post(
                BroadcastNames::kWorkStatusChange,
                answer.done() ? QStringLiteral("工作状态修改成功")
                              : CommandRoad::failureText(QStringLiteral("工作状态修改失败"), answer));
            return true;
        },
        CommandRoad::When::Always);
    return road;
}

QString ProfileRoads::shown(const QString &subject, const QString &key, const QString &stored)
{
    if (const std::optional<QVariantMap> asked = CommandRoad::askedOut(subject))
        return asked->value(key).toString();
    return stored;
}

QString ProfileRoads::workStatusShown()
{
    const QString key = QStringLiteral("workStatus");
    return shown(key, key, UserSettings::workStatus());
}

QString ProfileRoads::contactShown(const QString &parameter, const QString &settingKey)
{
    return shown(parameter, parameter, UserSettings::text(settingKey));
}

QString ProfileRoads::nameShown()
{
    const QString key = QStringLiteral("userName");
    return shown(key, key, UserSettings::userName());
}

QString ProfileRoads::labelsShown()
{
    const QString key = QStringLiteral("userTags");
    return shown(key, key, UserSettings::tags());
}

CommandRoad ProfileRoads::setFriendRange(const QString &range)
{
    const QString key = QStringLiteral("friendRange");
    CommandRoad road = profileCommand(QStringLiteral("updateFriendConfig"), {{key, range}}, Saved::WithResult, [range] {
        DataEngine::getInstance()->setGlobalVar(SettingsKeys::kFriendRange, range);
    });
    readingBack(road, key, UserSettings::text(SettingsKeys::kFriendRange), [](const QString &held) {
        DataEngine::getInstance()->setGlobalVar(SettingsKeys::kFriendRange, held);
    });
    return road;
}

CommandRoad ProfileRoads::setHeadImage(const QString &filePath, const QVariantMap &uploadParams)
{
    // The user is the one who picked the picture: named now, not when the upload ends.
    const QString userId = DataEngine::getInstance()->userId();
    const QString key = QStringLiteral("headImg");
    const auto keep = [](const QString &address) {
        UserSettings::setHeadImage(address);
        TabRefresh::setNeeded(true);
    };
    CommandRoad road(QStringLiteral("updateHeadImg"), {{QStringLiteral("user_id"), userId}});
    road.uploadingFirst(filePath, QStringLiteral("HEAD_IMG"), uploadParams, key).latestWins(userId);
    readingBack(road, key, UserSettings::headImage(), keep)
        .succeedsWhen(CommandRoad::hasResult)
        // The uploaded file becomes the head image only once the server has taken it;
        // until then the old one stays everywhere.
        .keeping([keep, key](const CommandRoad::Outcome &answer) {
            keep(answer.params.value(key).toString());
            return true;
        });
    announceProfile(road);
    return road;
}

CommandRoad ProfileRoads::reloadDirectory()
{
    CommandRoad road(QStringLiteral("refreshAdBookForced"));
    road.keeping([](const CommandRoad::Outcome &answer) {
        const QVariantMap reply = answer.data.toMap();
        if (!reply.contains(QStringLiteral("txl")))
            return true;
        if (!storeFullDirectory(reply.value(QStringLiteral("txl")).toMap()))
            return false;
        NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange);
        return true;
    });
    return road;
}

CommandRoad ProfileRoads::signIn(const QVariantMap &params)
{
    // One sign-in at a time, whoever is typed: two in flight would each begin one.
    CommandRoad road(QStringLiteral("loginCheck"), params);
    road.beginsSignIn().oneAtATime(QString());
    return road;
}

CommandRoad ProfileRoads::signOut()
{
    CommandRoad road(QStringLiteral("loginOut"));
    road.oneAtATime();
    return road;
}

CommandRoad ProfileRoads::submitFeedback(const QString &text)
{
    CommandRoad road(QStringLiteral("submitFeedBack"), {{QStringLiteral("content"), text}});
    road.oneAtATime();
    return road;
}
