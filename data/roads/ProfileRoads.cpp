#include "data/roads/ProfileRoads.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/SettingsKeys.h"
#include "data/TabRefresh.h"
#include "data/UserSettings.h"
#include "data/roads/SettledChanges.h"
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

// A profile command and the one step that stores the setting it saves. Each saves one
// value, `subject`: an answer lost is found out by saving it again.
CommandRoad profileCommand(const QString &command, const QVariantMap &params, const QString &subject, Saved saved,
                           std::function<void()> store)
{
    CommandRoad road(command, params);
    road.oneAtATime().findingOutBySendingAgain(subject);
    announceProfile(road);
    if (saved == Saved::WithResult)
        road.succeedsWhen(CommandRoad::hasResult);
    road.keeping([store = std::move(store)](const CommandRoad::Outcome &) {
        store();
        return true;
    });
    return road;
}

// Stores a full directory {"version", "updates"}; false when nothing was stored.
bool storeFullDirectory(const QVariantMap &txl)
{
    const QVariant updates = txl.value(QStringLiteral("updates"));
    if (updates.typeId() != QMetaType::QVariantList) {
        qCWarning(lcData) << "forced directory reload without rows; the directory stays";
        return false;
    }
    if (!ContactDao::updateDBWithSQLiteStatement(updates.toList(), true))
        return false;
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
    return profileCommand(QStringLiteral("updateUserInfo"),
                          {{parameter, value}, {QStringLiteral("linkInfoState"), linkInfoState}}, parameter,
                          Saved::WithResult,
                          [settingKey, value, linkInfoState] {
                              DataEngine::getInstance()->setGlobalVars(
                                  {{settingKey, value}, {QString(SettingsKeys::kLinkInfoState), linkInfoState}});
                          });
}

CommandRoad ProfileRoads::saveName(const QString &name)
{
    return profileCommand(QStringLiteral("updateUserInfo"),
                          {{QStringLiteral("userName"), name}, {QStringLiteral("linkInfoState"), QString()}},
                          QStringLiteral("userName"), Saved::WithResult, [name] {
                              UserSettings::setUserName(name);
                              TabRefresh::setNeeded(true);
                          });
}

CommandRoad ProfileRoads::saveLabels(const QString &userTags, const QString &stored)
{
    CommandRoad road = profileCommand(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), userTags}},
                                      QStringLiteral("userTags"), Saved::OnSuccess,
                                      [stored] { UserSettings::setTags(stored); });
    // The labels are a set: the same labels picked in another order are the same change.
    road.askedAs({{QStringLiteral("userTags"), CommandRoad::sortedList(userTags)}});
    return road;
}

CommandRoad ProfileRoads::saveWorkStatus(const QString &state, bool announced)
{
    const QVariantMap params{{QStringLiteral("workStatus"), state}};
    const auto store = [state] { UserSettings::setWorkStatus(state); };
    const QString subject = QStringLiteral("workStatus");
    if (!announced)
        return profileCommand(QStringLiteral("updateUserInfo"), params, subject, Saved::OnSuccess, store);
    // The me tab hears of every outcome, a failure to reach the server too, and an
    // outcome that is not known as such.
    CommandRoad road(QStringLiteral("updateUserInfo"), params);
    announceProfile(road);
    road.oneAtATime().findingOutBySendingAgain(subject).keeping(
        [store](const CommandRoad::Outcome &answer) {
            if (answer.done())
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

CommandRoad ProfileRoads::setFriendRange(const QString &range)
{
    return profileCommand(QStringLiteral("updateFriendConfig"), {{QStringLiteral("friendRange"), range}},
                          QStringLiteral("friendRange"), Saved::WithResult, [range] {
        DataEngine::getInstance()->setGlobalVar(SettingsKeys::kFriendRange, range);
    });
}

CommandRoad ProfileRoads::setHeadImage(const QString &filePath, const QVariantMap &uploadParams)
{
    // The user is the one who picked the picture: named now, not when the upload ends.
    const QString userId = DataEngine::getInstance()->userId();
    CommandRoad road(QStringLiteral("updateHeadImg"), {{QStringLiteral("user_id"), userId}});
    road.uploadingFirst(filePath, QStringLiteral("HEAD_IMG"), uploadParams, QStringLiteral("headImg"))
        .latestWins(userId)
        .findingOutBySendingAgain(QStringLiteral("headImg"))
        .succeedsWhen(CommandRoad::hasResult)
        // The uploaded file becomes the head image only once the server has taken it;
        // until then the old one stays everywhere.
        .keeping([](const CommandRoad::Outcome &answer) {
            UserSettings::setHeadImage(answer.params.value(QStringLiteral("headImg")).toString());
            TabRefresh::setNeeded(true);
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
