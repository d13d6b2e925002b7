#include "CampusSim.h"

#include "base/Clock.h"
#include "base/DatePlugins.h"
#include "base/StringPlugins.h"
#include "data/ServerEngine.h"

#include "PictureMaker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>

Q_LOGGING_CATEGORY(lcSim, "campussim")

namespace {
const QString kSessionLost = QStringLiteral("登录状态已经失效，请重新登录！");
const QString kBadLogin = QStringLiteral("用户名或密码错误，请重新输入！");

QString now()
{
    return DatePlugins::stringFromDateDB(QDateTime::currentDateTime());
}

QString str(const QVariantMap &map, const char *key)
{
    return map.value(QLatin1String(key)).toString();
}

// The folders of uploads under "/fe", and in the uploads folder alike.
const QString kHeadImages = QStringLiteral("HEAD_IMG");
const QString kUploads = QStringLiteral("upload");

// An upload's file name: its number, "_" and the name it came with, made safe. Only
// such names are written or read in the uploads folder: without a separator and with
// the number first, none of them leads out of its folder.
const QRegularExpression &uploadName()
{
    static const QRegularExpression name(QStringLiteral("^([0-9]+)_[A-Za-z0-9._-]*$"));
    return name;
}
} // namespace

CampusSim::CampusSim(SampleData data, Options options, QObject *parent)
    : QObject(parent), m_data(std::move(data)), m_options(std::move(options)), m_server(this)
{
    m_server.setRecordHistory(false);
    // Commands the sample university does not know yet are refused with a clear text.
    m_server.setDefaultReply(Reply::failure(404, QStringLiteral("校园服务器暂不支持该功能")));
    for (const Command &command : commands())
        m_server.setHandler(QLatin1String(command.name),
                            [this, command](const Request &request) { return dispatch(command, request); });
    m_server.setUploadHandler([this](const CampusServerDouble::Upload &upload) { return storeUpload(upload); });
    serveKeptUploads();
    publishPictures();
    publishMassPictures();
    seedConversations();
    m_push = std::make_unique<PushPublisher>(m_options.pushHost, m_options.pushPort,
                                             QStringLiteral("campus-sim-%1").arg(QCoreApplication::applicationPid()));
    m_push->setOnConnected([this] { QMetaObject::invokeMethod(this, &CampusSim::pushConnected, Qt::QueuedConnection); });
}

CampusSim::~CampusSim() = default;

bool CampusSim::listen(quint16 port)
{
    return m_server.listen(port) && m_push->start();
}

QString CampusSim::topicOf(const QString &userId)
{
    return QStringLiteral("tzm_%1").arg(userId).left(20);
}

const QList<CampusSim::Command> &CampusSim::commands()
{
    static const QList<Command> table = {
        {"loginCheck", &CampusSim::loginCheck, false},
        {"checkIn", &CampusSim::checkIn, true},
        {"confirmMsg", &CampusSim::confirmMsg, true},
        {"loginOut", &CampusSim::loginOut, true},
        {"receipt", &CampusSim::receipt, true},
        {"sendMessage", &CampusSim::sendMessage, true},
        {"refreshAdBook", &CampusSim::refreshAdBook, true},
        {"queryApps", &CampusSim::queryApps, true},
        {"queryKewordsList", &CampusSim::queryKewordsList, true},
        {"queryWeather", &CampusSim::queryWeather, false},
        {"getUserQrCode", &CampusSim::getUserQrCode, true},
        {"updateHeadImg", &CampusSim::updateHeadImg, true},
        {"updateUserInfo", &CampusSim::updateUserInfo, true},
        {"refreshAdBookForced", &CampusSim::refreshAdBookForced, true},
        {"updateFriendConfig", &CampusSim::updateFriendConfig, true},
        {"submitFeedBack", &CampusSim::submitFeedBack, true},
        {"createGrp", &CampusSim::createGrp, true},
        {"addGrpMember", &CampusSim::addGrpMember, true},
        {"scan", &CampusSim::scan, true},
        {"getJoinGrpQrCode", &CampusSim::getJoinGrpQrCode, true},
        {"queryUserInfo", &CampusSim::queryUserInfo, true},
        {"getAppById", &CampusSim::getAppById, true},
        {"queryHisMessage", &CampusSim::queryHisMessage, true},
        {"signMass", &CampusSim::signMass, true},
        {"sendEvent", &CampusSim::sendEvent, true},
        {"queryMenus", &CampusSim::queryMenus, true},
        {"findUser", &CampusSim::findUser, true},
        {"searchGrp", &CampusSim::searchGrp, true},
        {"createFriendNumber", &CampusSim::createFriendNumber, true},
        {"validateFriendNumber", &CampusSim::validateFriendNumber, true},
        {"queryNews", &CampusSim::queryNews, false},
        {"queryReports", &CampusSim::queryReports, false},
        {"setHomeApps", &CampusSim::setHomeApps, true},
        {"subscribe", &CampusSim::subscribe, true},
        {"unsubscribe", &CampusSim::unsubscribe, true},
        {"updateSingleAppHomeStatus", &CampusSim::updateSingleAppHomeStatus, true},
        {"setMsgReceiveFlag", &CampusSim::setMsgReceiveFlag, true},
        {"queryAppHisMass", &CampusSim::queryAppHisMass, true},
        {"updateGrpName", &CampusSim::updateGrpName, true},
        {"updateGrpHeadImg", &CampusSim::updateGrpHeadImg, true},
        {"updateUsrGrpNotifyStatus", &CampusSim::updateUsrGrpNotifyStatus, true},
        {"dropGrp", &CampusSim::dropGrp, true},
        {"exitGrp", &CampusSim::exitGrp, true},
        // Group information, its commands and invitations.
        {"queryGroupInfo", &CampusSim::queryGroupInfo, true},
        {"queryStrangeGrpInfo", &CampusSim::queryStrangeGrpInfo, true},
        {"applyToJoinGrp", &CampusSim::applyToJoinGrp, true},
        {"acceptJoinGrpRequest", &CampusSim::acceptJoinGrpRequest, true},
        {"sendFriendReq", &CampusSim::sendFriendReq, true},
        {"addFriend", &CampusSim::addFriend, true},
        {"acceptJoinGrp", &CampusSim::acceptJoinGrp, true},
        {"delFriend", &CampusSim::delFriend, true},
        {"modifyGroupTags", &CampusSim::modifyGroupTags, true},
    };
    return table;
}

CampusSim::Reply CampusSim::dispatch(const Command &command, const Request &request)
{
    const Person *user = sessionUser(request);
    if (command.needsSession && !user) {
        qCInfo(lcSim) << command.name << "without a valid session";
        // Check-in learns of a lost session from a reply without "result".
        if (request.command == QLatin1String("checkIn"))
            return Reply::success(QVariantMap());
        return Reply::failure(1, kSessionLost);
    }
    qCInfo(lcSim) << command.name << (user ? user->id : QString());
    return (this->*command.handler)(request, user);
}

const SampleData::Person *CampusSim::sessionUser(const Request &request) const
{
    const Person *user = m_data.personById(str(request.head, "user_id"));
    if (!user || str(request.head, "user_password") != m_options.password)
        return nullptr;
    return user;
}

CampusSim::Reply CampusSim::loginCheck(const Request &request, const Person *)
{
    const Person *user = m_data.personByNumber(str(request.data, "USER_NAME").trimmed());
    // The same text for an unknown number and a wrong password.
    if (!user || str(request.data, "USER_PASSWORD") != m_options.password)
        return Reply::failure(1, kBadLogin);
    QVariantMap data;
    data.insert(QStringLiteral("userinfo"), m_data.userInfo(*user, m_options.password));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    data.insert(QStringLiteral("apps"), m_data.appsFor(user->id));
    data.insert(QStringLiteral("dict"), m_data.dict());
    // After the reply, so that the client holds its session when the pushes come.
    const QString userId = user->id;
    QTimer::singleShot(0, this, [this, userId] {
        if (const Person *person = m_data.personById(userId))
            pushAtSignIn(*person);
    });
    return Reply::success(data);
}

CampusSim::Reply CampusSim::checkIn(const Request &request, const Person *user)
{
    QVariantList messages;
    for (const QVariantMap &record : m_pending.value(user->id))
        messages.append(record);
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    data.insert(QStringLiteral("msg"), messages);
    data.insert(QStringLiteral("keywordMaxVersion"), m_data.keywordVersion());
    return Reply::success(data);
}

CampusSim::Reply CampusSim::confirmMsg(const Request &, const Person *)
{
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::loginOut(const Request &, const Person *)
{
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::receipt(const Request &request, const Person *user)
{
    const QStringList ids = request.data.value(QStringLiteral("MSGS")).toStringList();
    QList<QVariantMap> &waiting = m_pending[user->id];
    waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                 [&ids](const QVariantMap &record) { return ids.contains(str(record, "id")); }),
                  waiting.end());
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::sendMessage(const Request &request, const Person *user)
{
    // A message goes out in the name of the signed-in user only.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("发送人与登录用户不符"));
    QVariantMap content = request.data;
    // The sender's own progress marks stay on the sender's device; the media fields
    // (the uploaded address in "text", "file", "filename", "length") go on as sent.
    for (const char *local : {"isSucceed", "waitSendId", "update_time"})
        content.remove(QLatin1String(local));
    // A received picture shows the address under "url".
    if (str(content, "mediaType") == QLatin1String("picture"))
        content.insert(QStringLiteral("url"), str(content, "text"));
    const QString type = str(content, "messageType");
    const QString sendTime = now();
    content.insert(QStringLiteral("sendTime"), sendTime);

    QStringList receivers;
    if (type == QLatin1String("p2p")) {
        const QString receiverId = str(content, "receiverId");
        if (!m_data.personById(receiverId))
            return Reply::failure(2, QStringLiteral("接收人不存在"));
        // A note to oneself is already on the sender's device.
        if (receiverId != user->id)
            receivers.append(receiverId);
    } else if (type == QLatin1String("p2g")) {
        QString groupId = str(content, "groupId");
        if (groupId.isEmpty())
            groupId = str(content, "receiverId");
        const SampleData::Group *group = m_data.groupById(groupId);
        if (!group)
            return Reply::failure(2, QStringLiteral("该群组不存在"));
        if (!group->members.contains(user->id))
            return Reply::failure(3, QStringLiteral("您不是该群组成员"));
        content.insert(QStringLiteral("groupId"), groupId);
        content.insert(QStringLiteral("receiverId"), groupId);
        content.insert(QStringLiteral("senderName"), user->name);
        content.insert(QStringLiteral("senderHeadImg"), m_data.headImageOf(*user));
        // The sender already holds its own copy.
        for (const QString &member : group->members)
            if (member != user->id)
                receivers.append(member);
    } else {
        return Reply::failure(2, QStringLiteral("不支持的消息类型"));
    }

    const QString id = nextMessageId();
    const QVariantMap record{{QStringLiteral("id"), id},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    keep(record, str(request.data, "waitSendId"));
    for (const QString &receiver : receivers) {
        if (receiver != m_data.echoAccount())
            deliver(receiver, record);
        else if (type == QLatin1String("p2p"))
            QTimer::singleShot(m_options.echoDelayMs, this, [this, content] { echoBack(content); });
    }
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("true"));
    data.insert(QStringLiteral("sendTime"), sendTime);
    return Reply::success(data);
}

CampusSim::Reply CampusSim::refreshAdBook(const Request &request, const Person *user)
{
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    return Reply::success(data);
}

CampusSim::Reply CampusSim::queryApps(const Request &request, const Person *user)
{
    // The apps of another user are not asked for.
    if (request.data.contains(QStringLiteral("user_id")) && str(request.data, "user_id") != user->id)
        return Reply::failure(3, QStringLiteral("无权查询其他用户的应用"));
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    data.insert(QStringLiteral("apps"), m_data.appsFor(user->id));
    data.insert(QStringLiteral("dict"), m_data.dictOfType(QStringLiteral("6")));
    return Reply::success(data);
}

CampusSim::Reply CampusSim::queryKewordsList(const Request &, const Person *)
{
    QVariantMap data;
    data.insert(QStringLiteral("keywordMaxVersion"), m_data.keywordVersion());
    data.insert(QStringLiteral("list"), m_data.keywordList());
    return Reply::success(data);
}

CampusSim::Reply CampusSim::queryWeather(const Request &request, const Person *)
{
    QString city = str(request.data, "cityName");
    if (city.isEmpty())
        city = m_data.defaultCity();
    QVariantMap weather = m_data.weather(city);
    if (weather.isEmpty())
        return Reply::failure(2, QStringLiteral("暂无该城市的天气信息"));
    weather.insert(QStringLiteral("city"), city);
    return Reply::success(QVariantMap{{QStringLiteral("weather"), weather}});
}

bool CampusSim::serveQrCode(const QString &path, const QString &ticket)
{
    // Drawn once, then served like any other file.
    if (m_qrCodes.contains(path))
        return true;
    const QByteArray picture = PictureMaker::qrCode(ticket);
    if (picture.isEmpty())
        return false;
    m_server.setFile(path, picture, "image/png");
    m_qrCodes.insert(path);
    return true;
}

CampusSim::Reply CampusSim::getUserQrCode(const Request &, const Person *user)
{
    const QString path = QStringLiteral("/qrcode/%1.png").arg(user->id);
    if (!serveQrCode(path, qrTicketOf(user->id)))
        return Reply::failure(2, QStringLiteral("二维码生成失败"));
    return Reply::success(
        QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("qrCodeSrc"), path}});
}

CampusSim::Reply CampusSim::getJoinGrpQrCode(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    // Members invite with the group's code; nobody else is handed it.
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    const QString path = QStringLiteral("/qrcode/%1.png").arg(group->id);
    if (!serveQrCode(path, groupTicketOf(group->id)))
        return Reply::failure(2, QStringLiteral("二维码生成失败"));
    return Reply::success(
        QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("qrCodeSrc"), path}});
}

QStringList CampusSim::idsOf(const QString &userIds)
{
    QStringList ids;
    for (const QString &part : userIds.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids;
}

CampusSim::Reply CampusSim::createGrp(const Request &request, const Person *user)
{
    if (str(request.data, "groupType") == QLatin1String("1"))
        return createOrdinaryGroup(request, user);
    // An ordinary group, or with "groupType" "3" a discussion group, of the requester
    // and the people named; ids that name nobody (a unit's id, say) are left out.
    const bool discussion = str(request.data, "groupType") == QLatin1String("3");
    QStringList members{user->id};
    for (const QString &id : idsOf(str(request.data, "userIds")))
        if (m_data.personById(id) && !members.contains(id))
            members.append(id);
    if (members.size() < 2)
        return Reply::failure(2, QStringLiteral("群组至少需要一位其他成员"));
    QStringList names, qps;
    for (const QString &id : members.mid(0, 3)) {
        const Person *p = m_data.personById(id);
        names.append(p->name);
        qps.append(p->qp);
    }
    QString name = str(request.data, "groupName").trimmed();
    if (name.isEmpty())
        name = names.join(QStringLiteral("、"));
    const QString groupId = m_data.addGroup(name, qps.join(QString()),
                                            discussion ? QStringLiteral("Chat") : QStringLiteral("Group"), user->id,
                                            members);
    qCInfo(lcSim) << (discussion ? "discussion group" : "group") << groupId << "of" << members.size()
                  << "members made by" << user->id;
    if (discussion) {
        // The other members learn of it by a command record, on which their
        // application refreshes its directory; the requester has the reply.
        const QString sendTime = now();
        for (const QString &memberId : members.mid(1)) {
            const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                      {QStringLiteral("mediaType"), QStringLiteral("text")},
                                      {QStringLiteral("senderId"), user->id},
                                      {QStringLiteral("receiverId"), memberId},
                                      {QStringLiteral("businessId"), QStringLiteral("createGrp")},
                                      {QStringLiteral("detail"), groupId},
                                      {QStringLiteral("text"),
                                       QStringLiteral("%1邀请你加入了讨论组“%2”").arg(user->name, name)},
                                      {QStringLiteral("sendTime"), sendTime}};
            deliver(memberId, QVariantMap{{QStringLiteral("id"), nextMessageId()},
                                          {QStringLiteral("update_time"), sendTime},
                                          {QStringLiteral("content"), content}});
        }
    }
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                      {QStringLiteral("groupId"), groupId}});
}

QStringList CampusSim::groupLabelIdsOf(const QString &groupTags) const
{
    QStringList ids;
    for (const QString &id : idsOf(groupTags))
        if (m_data.isGroupLabelId(id))
            ids.append(id);
    return ids;
}

CampusSim::Reply CampusSim::createOrdinaryGroup(const Request &request, const Person *user)
{
    // The requester founds it and is its creator; the people named join it, even none.
    const QString name = str(request.data, "groupName");
    if (name.trimmed().isEmpty())
        return Reply::failure(2, QStringLiteral("请输入群名称"));
    const QString parentId = str(request.data, "toMountGroupId");
    if (!parentId.isEmpty()) {
        const SampleData::Group *parent = m_data.groupById(parentId);
        if (!parent || parent->kind != QLatin1String("Group"))
            return Reply::failure(2, QStringLiteral("上级群不存在"));
        if (!parent->members.contains(user->id))
            return Reply::failure(3, QStringLiteral("只能挂靠到您所在的群"));
    }
    QStringList members{user->id};
    for (const QString &id : idsOf(str(request.data, "userIds")))
        if (m_data.personById(id) && !members.contains(id))
            members.append(id);
    const QString groupId = m_data.addGroup(name, QString(), QStringLiteral("Group"), user->id, members);
    m_data.setGroupTags(groupId, groupLabelIdsOf(str(request.data, "groupTags")));
    if (!parentId.isEmpty())
        m_data.setGroupParent(groupId, parentId);
    qCInfo(lcSim) << "group" << groupId << "of" << members.size() << "members made by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")},
                                      {QStringLiteral("groupId"), groupId}});
}

CampusSim::Reply CampusSim::modifyGroupTags(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群标签"));
    m_data.setGroupTags(group->id, groupLabelIdsOf(str(request.data, "groupTags")));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::addGrpMember(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // Members already there, the requester among them, and ids of nobody are skipped.
    const QStringList added = m_data.addGroupMembers(group->id, idsOf(str(request.data, "userIds")));
    qCInfo(lcSim) << added.size() << "members added to" << group->id << "by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::scan(const Request &request, const Person *user)
{
    // Only the signed-in user scans for themselves.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("无权代他人扫描"));
    const QString ticket = str(request.data, "ticket");
    const auto answer = [](const char *event, const QString &detail) {
        return Reply::success(QVariantMap{{QStringLiteral("event"), QLatin1String(event)},
                                          {QStringLiteral("detail"), detail}});
    };
    const QString userPrefix = qrTicketOf(QString());
    const QString groupPrefix = groupTicketOf(QString());
    const QString appPrefix = appTicketOf(QString());
    if (ticket.startsWith(userPrefix)) {
        const Person *other = m_data.personById(ticket.mid(userPrefix.size()));
        if (!other)
            return answer("failed", QStringLiteral("该用户不存在"));
        if (other->id == user->id)
            return answer("failed", QStringLiteral("不能添加自己为好友"));
        if (!m_data.addFriends(user->id, other->id))
            return answer("success", QStringLiteral("你和%1已经是好友").arg(other->name));
        return answer("becomeFriend", QStringLiteral("已添加%1为好友").arg(other->name));
    }
    if (ticket.startsWith(groupPrefix)) {
        const SampleData::Group *group = m_data.groupById(ticket.mid(groupPrefix.size()));
        if (!group)
            return answer("failed", QStringLiteral("该群组不存在"));
        const QString name = group->name;
        if (m_data.addGroupMembers(group->id, {user->id}).isEmpty())
            return answer("success", QStringLiteral("您已是群组%1的成员").arg(name));
        return answer("joinGroup", QStringLiteral("已加入群组%1").arg(name));
    }
    if (ticket.startsWith(appPrefix)) {
        const QVariantMap app = m_data.appById(ticket.mid(appPrefix.size()));
        if (app.isEmpty())
            return answer("failed", QStringLiteral("该应用不存在"));
        const QString name = str(app, "appName");
        if (!m_data.subscribeApp(user->id, str(app, "appId")))
            return answer("success", QStringLiteral("您已订阅%1").arg(name));
        return answer("subscribeApp", QStringLiteral("已订阅%1").arg(name));
    }
    return answer("failed", QStringLiteral("无法识别的二维码"));
}

CampusSim::Reply CampusSim::findUser(const Request &request, const Person *)
{
    // The keyword as typed: a number must match whole, a name may hold it anywhere.
    QVariantList users;
    for (const Person *p : m_data.findPeople(str(request.data, "keyword"), kFindUserLimit))
        users.append(m_data.personRecord(*p));
    return Reply::success(QVariantMap{{QStringLiteral("users"), users}});
}

CampusSim::Reply CampusSim::searchGrp(const Request &request, const Person *)
{
    bool pageOk = false, sizeOk = false;
    const int pageNo = str(request.data, "pageNo").toInt(&pageOk);
    const int pageSize = str(request.data, "pageSize").toInt(&sizeOk);
    if (!pageOk || !sizeOk || pageNo < 1 || pageSize < 1 || pageSize > 100)
        return Reply::failure(2, QStringLiteral("分页参数不正确"));
    QStringList types;
    for (const QString &type : str(request.data, "groupType").split(QLatin1Char(','), Qt::SkipEmptyParts))
        types.append(type.trimmed());
    const QList<const SampleData::Group *> found = m_data.searchGroups(types, str(request.data, "groupName"));
    QVariantList grps;
    const qsizetype first = qsizetype(pageNo - 1) * pageSize;
    for (qsizetype i = first; i < found.size() && i < first + pageSize; ++i)
        grps.append(m_data.groupRecord(*found[i]));
    return Reply::success(QVariantMap{{QStringLiteral("grps"), grps}});
}

CampusSim::Reply CampusSim::createFriendNumber(const Request &, const Person *user)
{
    const QDateTime now = Clock::now();
    // A user holds one code at a time; codes that stopped counting are forgotten.
    for (auto it = m_friendCodes.begin(); it != m_friendCodes.end();) {
        if (it.value().first == user->id || it.value().second <= now)
            it = m_friendCodes.erase(it);
        else
            ++it;
    }
    QString code;
    do
        code = QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
    while (m_friendCodes.contains(code));
    m_friendCodes.insert(code, {user->id, now.addSecs(kFriendCodeSeconds)});
    return Reply::success(QVariantMap{{QStringLiteral("number"), code}});
}

CampusSim::Reply CampusSim::validateFriendNumber(const Request &request, const Person *user)
{
    const QDateTime now = Clock::now();
    const auto answer = [](bool made, const QString &text) {
        return Reply::success(QVariantMap{{QStringLiteral("result"), made ? QStringLiteral("true") : QStringLiteral("false")},
                                          {QStringLiteral("resultInfo"), text}});
    };
    // Codes are six digits: guessing is held to a few tries in the code's lifetime.
    QList<QDateTime> &wrong = m_wrongFriendCodes[user->id];
    wrong.erase(std::remove_if(wrong.begin(), wrong.end(),
                               [&now](const QDateTime &t) { return t.secsTo(now) >= kFriendCodeSeconds; }),
                wrong.end());
    if (wrong.size() >= kWrongFriendCodes)
        return answer(false, QStringLiteral("验证码错误次数过多，请稍后再试"));
    const auto it = m_friendCodes.constFind(str(request.data, "number"));
    if (it == m_friendCodes.cend() || it.value().second <= now) {
        wrong.append(now);
        return answer(false, QStringLiteral("验证码错误或已过期"));
    }
    const Person *other = m_data.personById(it.value().first);
    if (!other)
        return answer(false, QStringLiteral("验证码错误或已过期"));
    if (other->id == user->id)
        return answer(false, QStringLiteral("不能添加自己为好友"));
    if (!m_data.addFriends(user->id, other->id))
        return answer(false, QStringLiteral("你和%1已经是好友").arg(other->name));
    const QString sendTime = now.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    for (const auto &[to, from] : {std::pair<const Person *, const Person *>{user, other}, {other, user}}) {
        const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                  {QStringLiteral("mediaType"), QStringLiteral("text")},
                                  {QStringLiteral("senderId"), QStringLiteral("system")},
                                  {QStringLiteral("receiverId"), to->id},
                                  {QStringLiteral("businessId"), QStringLiteral("becomeFriend")},
                                  {QStringLiteral("text"), QStringLiteral("你和%1已成为好友").arg(from->name)},
                                  {QStringLiteral("detail"), from->id},
                                  {QStringLiteral("sendTime"), sendTime}};
        deliver(to->id, QVariantMap{{QStringLiteral("id"), nextMessageId()},
                                    {QStringLiteral("update_time"), sendTime},
                                    {QStringLiteral("content"), content}});
    }
    qCInfo(lcSim) << user->id << "and" << other->id << "became friends face to face";
    return answer(true, QStringLiteral("已添加%1为好友").arg(other->name));
}

CampusSim::Reply CampusSim::updateHeadImg(const Request &request, const Person *user)
{
    const QString owner = str(request.data, "user_id");
    const QString headImg = str(request.data, "headImg");
    if (owner != user->id)
        return Reply::failure(3, QStringLiteral("无权修改其他用户的头像"));
    // Only a picture this server holds can become a head image.
    if (headImg.isEmpty() || !m_server.hasFile(headImg))
        return Reply::failure(2, QStringLiteral("头像文件不存在"));
    m_data.updateProfile(user->id, {{QStringLiteral("headImg"), headImg}});
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::updateUserInfo(const Request &request, const Person *user)
{
    static const QStringList editable = {QStringLiteral("userName"), QStringLiteral("email"), QStringLiteral("phone"),
                                         QStringLiteral("linkInfoState"), QStringLiteral("workStatus"),
                                         QStringLiteral("userTags")};
    static const QStringList states
        = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    QVariantMap changes;
    for (const QString &key : editable) {
        if (!request.data.contains(key))
            continue;
        const QString value = request.data.value(key).toString();
        if (key == QLatin1String("userName") && value.trimmed().isEmpty())
            return Reply::failure(2, QStringLiteral("姓名不能为空"));
        if (key == QLatin1String("workStatus") && !isWorkState(value))
            return Reply::failure(2, QStringLiteral("工作状态不正确"));
        if (key == QLatin1String("linkInfoState")) {
            if (value.isEmpty())
                continue; // the name editor sends it empty: no change
            if (!states.contains(value))
                return Reply::failure(2, QStringLiteral("联系方式公开范围不正确"));
        }
        changes.insert(key, value);
    }
    if (changes.isEmpty())
        return Reply::failure(2, QStringLiteral("没有要修改的信息"));
    m_data.updateProfile(user->id, changes);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

bool CampusSim::isWorkState(const QString &value) const
{
    for (const QVariant &entry : m_data.dictOfType(QStringLiteral("7")))
        if (str(entry.toMap(), "dictdataValue") == value)
            return true;
    return false;
}

CampusSim::Reply CampusSim::refreshAdBookForced(const Request &, const Person *user)
{
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    // No version sent: the whole directory comes back.
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, QString()));
    return Reply::success(data);
}

CampusSim::Reply CampusSim::updateFriendConfig(const Request &request, const Person *user)
{
    static const QStringList ranges = {QString(), QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("TS")};
    const QString range = str(request.data, "friendRange");
    if (!request.data.contains(QStringLiteral("friendRange")) || !ranges.contains(range))
        return Reply::failure(2, QStringLiteral("好友添加范围不正确"));
    m_data.updateProfile(user->id, {{QStringLiteral("friendRange"), range}});
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::submitFeedBack(const Request &request, const Person *user)
{
    const QString content = str(request.data, "content");
    if (content.isEmpty())
        return Reply::failure(2, QStringLiteral("反馈内容不能为空"));
    m_feedback.append({{QStringLiteral("userId"), user->id},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("time"), now()}});
    qCInfo(lcSim) << "feedback from" << user->id << "of" << content.size() << "characters";
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::queryNews(const Request &request, const Person *)
{
    return articlePages(request, QStringLiteral("news"));
}

CampusSim::Reply CampusSim::queryReports(const Request &request, const Person *)
{
    return articlePages(request, QStringLiteral("reports"));
}

CampusSim::Reply CampusSim::articlePages(const Request &request, const QString &kind) const
{
    // The pages asked for so far, each of ten articles.
    bool ok = false;
    const int pages = str(request.data, "pageSize").toInt(&ok);
    if (!ok || pages < 1)
        return Reply::failure(2, QStringLiteral("pageSize 不正确"));
    const QVariantList all = m_data.articles(kind);
    const qsizetype count = qMin<qsizetype>(all.size(), qsizetype(qMin(pages, 100000)) * 10);
    // Article pages come from outside the campus: under the server's other name the
    // application answers none of their calls.
    const QString pageBase = QStringLiteral("http://localhost:%1/fe/articles/").arg(m_server.port());
    const QString pictureBase = m_server.fileEngineUrl() + QStringLiteral("/articles/");
    QVariantList articles;
    for (qsizetype i = 0; i < count; ++i) {
        const QVariantMap entry = all.at(i).toMap();
        const QString id = str(entry, "id");
        articles.append(QVariantMap{{QStringLiteral("Title"), str(entry, "Title")},
                                    {QStringLiteral("Description"), str(entry, "Description")},
                                    {QStringLiteral("PicUrl"), pictureBase + id + QStringLiteral(".png")},
                                    {QStringLiteral("Url"), pageBase + id + QStringLiteral(".html")}});
    }
    return Reply::success(QVariantMap{{QStringLiteral("articles"), articles}});
}

CampusSim::Reply CampusSim::setHomeApps(const Request &request, const Person *user)
{
    const QVariant apps = request.data.value(QStringLiteral("apps"));
    if (apps.typeId() != QMetaType::QVariantList)
        return Reply::failure(2, QStringLiteral("应用列表不正确"));
    QString error;
    if (!m_data.setHomeApps(user->id, apps.toList(), &error))
        return Reply::failure(2, error);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::queryUserInfo(const Request &request, const Person *user)
{
    const Person *person = m_data.personById(str(request.data, "query_user_id"));
    if (!person)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    QVariantMap record = m_data.userRecord(*person);
    const QString state = person->profile.value(QStringLiteral("linkInfoState")).toString();
    if (!state.isEmpty())
        record.insert(QStringLiteral("linkInfoState"), state);
    // The phone number and e-mail address go only to whom the person lets see them.
    if (mayViewLinkInfo(*person, *user)) {
        for (const char *key : {"phone", "email"}) {
            const QString value = person->profile.value(QLatin1String(key)).toString();
            if (!value.isEmpty())
                record.insert(QLatin1String(key), value);
        }
    }
    return Reply::success(QVariantMap{{QStringLiteral("user"), record}});
}

CampusSim::Reply CampusSim::getAppById(const Request &request, const Person *)
{
    const QVariantMap app = m_data.appById(str(request.data, "appId"));
    if (app.isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号不存在"));
    return Reply::success(QVariantMap{{QStringLiteral("app"), app}});
}

CampusSim::Reply CampusSim::queryHisMessage(const Request &request, const Person *user)
{
    // Only one's own conversations: the history is asked for as its own user.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("无权查看该历史消息"));
    const QString other = str(request.data, "receiverId");
    const QString before = str(request.data, "timestamp");
    const SampleData::Group *group = m_data.groupById(other);
    if (group && !group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // The history is kept in time order; the newest 20 before the time stamp go back.
    constexpr int kPage = 20;
    QList<QVariantMap> page;
    for (int i = int(m_history.size()) - 1; i >= 0 && page.size() < kPage; --i) {
        const Kept &kept = m_history.at(i);
        const bool ours = group ? kept.group == other
                                : kept.group.isEmpty()
                                      && ((kept.sender == user->id && kept.receiver == other)
                                          || (kept.sender == other && kept.receiver == user->id));
        if (!ours || (!before.isEmpty() && str(kept.record, "update_time") >= before))
            continue;
        QVariantMap record = kept.record;
        // The sender's device keeps its own message under the id it made.
        if (kept.sender == user->id && !kept.senderCopyId.isEmpty())
            record.insert(QStringLiteral("id"), kept.senderCopyId);
        page.prepend(record);
    }
    QVariantList records;
    for (const QVariantMap &record : std::as_const(page))
        records.append(record);
    return Reply::success(QVariantMap{{QStringLiteral("msg"), records}});
}

CampusSim::Reply CampusSim::signMass(const Request &request, const Person *)
{
    if (!m_insCodes.contains(str(request.data, "massId")))
        return Reply::failure(2, QStringLiteral("该通知不存在"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::sendEvent(const Request &request, const Person *user)
{
    const QString publicId = str(request.data, "publicId");
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("发送者与登录用户不符"));
    if (m_data.appById(publicId).isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号不存在"));
    if (str(request.data, "eventType") != QLatin1String("CLICK"))
        return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
    QString text = m_data.eventReply(str(request.data, "eventKey"));
    if (text.isEmpty())
        text = QStringLiteral("已收到您的操作。");
    const QString sendTime = now();
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("senderId"), publicId},
                              {QStringLiteral("receiverId"), user->id},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("sendTime"), sendTime}};
    const QVariantMap record{{QStringLiteral("id"), nextMessageId()},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    keep(record);
    deliver(user->id, record);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::queryMenus(const Request &request, const Person *)
{
    const QVariantMap menu = m_data.menuOf(str(request.data, "public_id"));
    if (menu.isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号没有菜单"));
    return Reply::success(QVariantMap{{QStringLiteral("menu"), menu}});
}

void CampusSim::keep(const QVariantMap &record, const QString &senderCopyId)
{
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    Kept kept{record, str(content, "senderId"), str(content, "receiverId"), QString(), senderCopyId};
    if (str(content, "messageType") == QLatin1String("p2g"))
        kept.group = str(content, "groupId");
    // In time order, so a page is the last entries before a time.
    const QString time = str(record, "update_time");
    int at = int(m_history.size());
    while (at > 0 && str(m_history.at(at - 1).record, "update_time") > time)
        --at;
    m_history.insert(at, kept);
}

void CampusSim::seedConversations()
{
    for (const SampleData::Conversation &c : m_data.conversations()) {
        const QDateTime start = StringPlugins::dateFromString(c.start).value_or(QDateTime::currentDateTime());
        for (int i = 0; i < c.count; ++i) {
            // The last line comes from b, so that it reaches a.
            const bool fromB = (c.count - 1 - i) % 2 == 0;
            const QString time = DatePlugins::stringFromDateDB(start.addSecs(qint64(i) * 60 * c.stepMinutes));
            const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                      {QStringLiteral("mediaType"), QStringLiteral("text")},
                                      {QStringLiteral("senderId"), fromB ? c.b : c.a},
                                      {QStringLiteral("receiverId"), fromB ? c.a : c.b},
                                      {QStringLiteral("text"), c.lines.isEmpty() ? QStringLiteral("你好") : c.lines.at(i % c.lines.size())},
                                      {QStringLiteral("sendTime"), time}};
            keep(QVariantMap{{QStringLiteral("id"), QStringLiteral("conv_%1_%2_%3").arg(c.a, c.b).arg(i)},
                             {QStringLiteral("update_time"), time},
                             {QStringLiteral("content"), content}});
        }
    }
}

void CampusSim::pushAtSignIn(const Person &user)
{
    if (m_pushedAtSignIn.contains(user.id))
        return;
    m_pushedAtSignIn.insert(user.id);
    int n = 0;
    for (const SampleData::SignInPush &push : m_data.signInPushes()) {
        if (push.to != QLatin1String("*") && push.to != user.id)
            continue;
        // A user who switched an account's messages off gets none of its mass messages.
        if (push.to == QLatin1String("*") && !m_data.receivesMassFrom(user.id, str(push.content, "senderId")))
            continue;
        QVariantMap content = push.content;
        content.insert(QStringLiteral("receiverId"), user.id);
        const QString insCode = str(content, "insCode");
        if (!insCode.isEmpty() && !m_insCodes.contains(insCode))
            m_insCodes.append(insCode);
        const QVariantMap record{{QStringLiteral("id"), QStringLiteral("signin_%1_%2").arg(user.id).arg(++n)},
                                 {QStringLiteral("update_time"), str(content, "sendTime")},
                                 {QStringLiteral("content"), content}};
        keep(record);
        deliver(user.id, record);
    }
    pushPendingRequests(user);
    for (const SampleData::Conversation &c : m_data.conversations()) {
        if (!c.pushLatest || c.a != user.id)
            continue;
        for (int i = int(m_history.size()) - 1; i >= 0; --i) {
            const Kept &kept = m_history.at(i);
            if (kept.group.isEmpty() && kept.receiver == c.a && kept.sender == c.b
                && str(kept.record, "id").startsWith(QLatin1String("conv_"))) {
                deliver(user.id, kept.record);
                break;
            }
        }
    }
    pushInvitationsAtSignIn(user);
}

QString CampusSim::nextMessageId()
{
    return QStringLiteral("sim_%1_%2").arg(QDateTime::currentMSecsSinceEpoch()).arg(++m_messageSeq);
}

void CampusSim::deliver(const QString &userId, const QVariantMap &record)
{
    m_pending[userId].append(record);
    m_push->publish(topicOf(userId), pushPayload(record));
}

void CampusSim::echoBack(const QVariantMap &received)
{
    const QString echoId = m_data.echoAccount();
    QVariantMap content;
    // Pictures and clips come back with the same address.
    for (const char *key : {"messageType", "mediaType", "text", "length", "url"})
        if (received.contains(QLatin1String(key)))
            content.insert(QLatin1String(key), received.value(QLatin1String(key)));
    const QString sendTime = now();
    content.insert(QStringLiteral("senderId"), echoId);
    content.insert(QStringLiteral("receiverId"), str(received, "senderId"));
    content.insert(QStringLiteral("sendTime"), sendTime);
    const QVariantMap record{{QStringLiteral("id"), nextMessageId()},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    keep(record);
    deliver(str(received, "senderId"), record);
}

QByteArray CampusSim::pushPayload(const QVariantMap &record) const
{
    QVariantMap head{{QStringLiteral("success"), QStringLiteral("true")}, {QStringLiteral("code"), QStringLiteral("0")}};
    QVariantMap data{{QStringLiteral("RECORDS"), QVariantList{record}}};
    return m_server.encodeEnvelope(QVariantMap{{QStringLiteral("head"), head}, {QStringLiteral("data"), data}});
}

void CampusSim::publishPictures()
{
    for (const Person &p : m_data.people())
        m_server.setFile(SampleData::headImagePath(p.id), PictureMaker::badge(p.name.right(1), p.id), "image/png");
    for (const SampleData::Group &g : m_data.groups())
        m_server.setFile(SampleData::headImagePath(g.id), PictureMaker::badge(g.name.left(1), g.id), "image/png");
    m_server.setFile(QStringLiteral("/head/defaultheadimg.png"), PictureMaker::badge(QString(), QString()),
                     "image/png");
    for (const QVariant &v : m_data.apps()) {
        const QVariantMap app = v.toMap();
        m_server.setFile(str(app, "headImg"), PictureMaker::badge(str(app, "appName").left(1), str(app, "appId")),
                         "image/png");
        const QString page = str(app, "indexUrl").section(QLatin1Char('?'), 0, 0);
        if (page.isEmpty())
            continue;
        // An app with a page of its own serves it; the others get a plain start page.
        QFile own(QStringLiteral(":/campus-sim/pages/%1").arg(page.section(QLatin1Char('/'), -1)));
        m_server.setFile(page, own.open(QIODevice::ReadOnly) ? own.readAll() : PictureMaker::page(str(app, "appName")),
                         "text/html; charset=utf-8");
    }
    // A news article from outside the campus: the pages link to it under the server's
    // other name, where the application answers none of its calls.
    QFile article(QStringLiteral(":/campus-sim/pages/article.html"));
    if (article.open(QIODevice::ReadOnly))
        m_server.setFile(QStringLiteral("/articles/campus-news.html"), article.readAll(), "text/html; charset=utf-8");
    // The campus's sign-in for web applications: it shows the OpenId it was given.
    m_server.setPage(QStringLiteral("/connect/oauth2/authorize"), [](const CampusServerDouble::PageRequest &request) {
        const QString remark = QUrlQuery(request.url).queryItemValue(QStringLiteral("REMARK"), QUrl::FullyDecoded);
        const QString shown = remark.isEmpty() ? QStringLiteral("（没有收到 REMARK）") : remark;
        return QStringLiteral("<!DOCTYPE html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
                              "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                              "<title>授权登录</title></head><body style=\"font-family: sans-serif; padding: 14px\">"
                              "<h1 style=\"font-size: 18px\">授权登录</h1><p>收到的 REMARK：</p>"
                              "<p id=\"remark\" style=\"word-break: break-all\">%1</p></body></html>")
            .arg(shown.toHtmlEscaped())
            .toUtf8();
    });
    // Each app's QR code, for trying the scan screen with --camera-images.
    for (const QVariant &v : m_data.apps()) {
        const QString appId = str(v.toMap(), "appId");
        serveQrCode(appQrCodePath(appId), appTicketOf(appId));
    }
    for (const QString &kind : {QStringLiteral("news"), QStringLiteral("reports")}) {
        for (const QVariant &v : m_data.articles(kind)) {
            const QVariantMap entry = v.toMap();
            const QString id = str(entry, "id");
            m_server.setFile(QStringLiteral("/articles/%1.png").arg(id), PictureMaker::cover(str(entry, "Title"), id),
                             "image/png");
            m_server.setFile(QStringLiteral("/articles/%1.html").arg(id),
                             PictureMaker::article(str(entry, "Title"), str(entry, "Description")),
                             "text/html; charset=utf-8");
        }
    }
    // The pictures and pages of the public accounts' messages and menus.
    for (const SampleData::SignInPush &push : m_data.signInPushes()) {
        const QVariantMap content = push.content;
        for (const QVariant &a : content.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList()) {
            const QVariantMap article = a.toMap();
            m_server.setFile(str(article, "PicUrl"), PictureMaker::badge(str(article, "Title").left(2), str(article, "Url")),
                             "image/png");
            m_server.setFile(str(article, "Url"), PictureMaker::page(str(article, "Title")), "text/html; charset=utf-8");
        }
        const QVariantMap link = content.value(QStringLiteral("url")).toMap();
        if (!link.isEmpty())
            m_server.setFile(str(link, "url"), PictureMaker::page(str(link, "title")), "text/html; charset=utf-8");
    }
    for (const QVariant &v : m_data.apps()) {
        QVariantList entries = m_data.menuOf(str(v.toMap(), "appId")).value(QStringLiteral("button")).toList();
        for (int i = 0; i < entries.size(); ++i) {
            const QVariantMap entry = entries.at(i).toMap();
            entries.append(entry.value(QStringLiteral("sub_button")).toList());
            if (str(entry, "type") == QLatin1String("view"))
                m_server.setFile(str(entry, "url"), PictureMaker::page(str(entry, "name")), "text/html; charset=utf-8");
        }
    }
    const QString weatherPic = str(m_data.weather(m_data.defaultCity()), "weatherPic");
    if (!weatherPic.isEmpty())
        m_server.setFile(weatherPic, PictureMaker::sun(), "image/png");
}

// ---- changes of user-made groups ----

void CampusSim::tellGroupMembers(const QStringList &memberIds, const QString &senderId, const QString &business,
                                 const QString &detail, const QString &text)
{
    const QString sendTime = now();
    for (const QString &memberId : memberIds) {
        const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                                  {QStringLiteral("mediaType"), QStringLiteral("text")},
                                  {QStringLiteral("senderId"), senderId},
                                  {QStringLiteral("receiverId"), memberId},
                                  {QStringLiteral("businessId"), business},
                                  {QStringLiteral("detail"), detail},
                                  {QStringLiteral("text"), text},
                                  {QStringLiteral("sendTime"), sendTime}};
        deliver(memberId, QVariantMap{{QStringLiteral("id"), nextMessageId()},
                                      {QStringLiteral("update_time"), sendTime},
                                      {QStringLiteral("content"), content}});
    }
}

CampusSim::Reply CampusSim::updateGrpName(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群组名称"));
    const QString name = str(request.data, "groupName");
    if (name.trimmed().isEmpty())
        return Reply::failure(2, QStringLiteral("群组名称不能为空"));
    const QString groupId = group->id;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.renameGroup(groupId, name);
    // The other members' devices retitle the chat and fetch the new rows; the
    // requester has the reply.
    tellGroupMembers(others, user->id, QStringLiteral("updateGrpName"), QStringLiteral(",%1,%2").arg(groupId, name),
                     QStringLiteral("%1将群组名称改为“%2”").arg(user->name, name));
    qCInfo(lcSim) << "group" << groupId << "renamed by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::updateGrpHeadImg(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以修改群组头像"));
    // Only a picture this server holds can become the group's picture.
    const QString headImg = str(request.data, "headImg");
    if (headImg.isEmpty() || !m_server.hasFile(headImg))
        return Reply::failure(2, QStringLiteral("头像文件不存在"));
    const QString groupId = group->id;
    const QString name = group->name;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.setGroupHeadImage(groupId, headImg);
    tellGroupMembers(others, user->id, QStringLiteral("updateGrpName"), QStringLiteral(",%1,%2").arg(groupId, name),
                     QStringLiteral("%1更换了群组“%2”的头像").arg(user->name, name));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::updateUsrGrpNotifyStatus(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    // "0": the member no longer wants the group's messages announced.
    const QString isNotify = str(request.data, "isNotify");
    if (isNotify != QLatin1String("0") && isNotify != QLatin1String("1"))
        return Reply::failure(2, QStringLiteral("提醒设置不正确"));
    m_data.setGroupMuted(group->id, user->id, isNotify == QLatin1String("0"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::dropGrp(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (group->creator != user->id)
        return Reply::failure(3, QStringLiteral("只有群主可以解散群组"));
    const QString groupId = group->id;
    const QString name = group->name;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.dropGroup(groupId);
    tellGroupMembers(others, user->id, QStringLiteral("dropGrp"), QStringLiteral(",%1").arg(groupId),
                     QStringLiteral("%1解散了群组“%2”").arg(user->name, name));
    qCInfo(lcSim) << "group" << groupId << "dissolved by" << user->id;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::exitGrp(const Request &request, const Person *user)
{
    const SampleData::Group *group = m_data.groupById(str(request.data, "groupId"));
    if (!group)
        return Reply::failure(2, QStringLiteral("该群组不存在"));
    if (!group->members.contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组成员"));
    if (group->creator == user->id)
        return Reply::failure(3, QStringLiteral("群主不能退出群组，请解散群组"));
    const QString groupId = group->id;
    const QString name = group->name;
    QStringList others = group->members;
    others.removeAll(user->id);
    m_data.leaveGroup(groupId, user->id);
    // The members who stay fetch the rows without the leaver.
    tellGroupMembers(others, user->id, QStringLiteral("exitGrp"), QStringLiteral(",%1").arg(groupId),
                     QStringLiteral("%1退出了群组“%2”").arg(user->name, name));
    qCInfo(lcSim) << user->id << "left group" << groupId;
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

QByteArray CampusSim::storeUpload(const CampusServerDouble::Upload &upload)
{
    // The file servlet reads the file part's content type from the part's headers;
    // its clients send an empty one ("Content-Type: "). A part without that header
    // is refused.
    if (!upload.fileHeader("Content-Type")) {
        qCWarning(lcSim) << "upload refused: the file part has no Content-Type header";
        return QJsonDocument(QJsonObject{{QStringLiteral("STATUS"), QStringLiteral("FAILED")}}).toJson(QJsonDocument::Compact);
    }
    // Uploaded files are served back under /fe, and kept in the uploads folder when
    // there is one. The save path names the service ("HEAD_IMG" for head images) and
    // the file.
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9._-]"));
    const QString savePath = upload.fields.value(QStringLiteral("SavePath"));
    QString name = savePath.contains(QLatin1Char('/')) ? savePath.section(QLatin1Char('/'), -1)
                                                       : upload.fileName.section(QLatin1Char('/'), -1);
    name.replace(unsafe, QStringLiteral("_"));
    const QString service = savePath.section(QLatin1Char('/'), 0, 0);
    const QString folder = service == kHeadImages ? kHeadImages : kUploads;
    const QString fileName = QStringLiteral("%1_%2").arg(++m_uploadSeq).arg(name);
    const QString path = QStringLiteral("/%1/%2").arg(folder, fileName);
    serveUpload(path, upload.fileContent);
    keepUpload(folder, fileName, upload.fileContent);
    const QJsonObject reply{{QStringLiteral("STATUS"), QStringLiteral("SUCCEED")}, {QStringLiteral("URL"), path}};
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}

void CampusSim::serveUpload(const QString &path, const QByteArray &content)
{
    // Served with the type its bytes show: a picture named ".png" may hold a JPEG,
    // and a voice clip named ".aac" is an MPEG-4 file.
    const QMimeType type = QMimeDatabase().mimeTypeForData(content);
    m_server.setFile(path, content, type.name().toLatin1());
}

void CampusSim::keepUpload(const QString &folder, const QString &fileName, const QByteArray &content)
{
    if (m_options.uploadsFolder.isEmpty())
        return;
    if (!uploadName().match(fileName).hasMatch()) {
        qCWarning(lcSim) << "uploads: not kept, an unsafe name" << fileName;
        return;
    }
    const QDir dir(QDir(m_options.uploadsFolder).filePath(folder));
    QSaveFile file(dir.filePath(fileName));
    if (!dir.mkpath(QStringLiteral(".")) || !file.open(QIODevice::WriteOnly) || file.write(content) != content.size()
        || !file.commit())
        qCWarning(lcSim) << "uploads: cannot keep" << file.fileName() << file.errorString();
}

void CampusSim::serveKeptUploads()
{
    if (m_options.uploadsFolder.isEmpty())
        return;
    int served = 0;
    for (const QString &folder : {kHeadImages, kUploads}) {
        const QDir dir(QDir(m_options.uploadsFolder).filePath(folder));
        for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Name)) {
            const QRegularExpressionMatch name = uploadName().match(info.fileName());
            QFile file(info.filePath());
            if (!name.hasMatch() || !file.open(QIODevice::ReadOnly)) {
                qCWarning(lcSim) << "uploads: skipped" << info.filePath();
                continue;
            }
            serveUpload(QStringLiteral("/%1/%2").arg(folder, info.fileName()), file.readAll());
            // New uploads never take the number, and so the address, of a kept one.
            m_uploadSeq = std::max(m_uploadSeq, name.captured(1).toULongLong());
            ++served;
        }
    }
    qCInfo(lcSim) << "uploads: serving" << served << "kept in" << m_options.uploadsFolder;
}

// ---- public accounts: following, the home flag, receiving, past mass messages --------

std::optional<CampusSim::Reply> CampusSim::refuseAppRequest(const Request &request, const Person *user) const
{
    if (request.data.contains(QStringLiteral("userId")) && str(request.data, "userId") != user->id)
        return Reply::failure(3, QStringLiteral("无权替其他用户操作"));
    const QString appId = request.data.contains(QStringLiteral("publicId")) ? str(request.data, "publicId")
                                                                           : str(request.data, "appId");
    if (m_data.appById(appId).isEmpty())
        return Reply::failure(2, QStringLiteral("应用不存在"));
    return std::nullopt;
}

CampusSim::Reply CampusSim::subscribe(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "publicId");
    // An application under test is followed by its test users only.
    if (!m_data.mayFollow(*user, appId))
        return Reply::failure(4, QStringLiteral("应用调试中，不能关注"));
    m_data.setFollowing(user->id, appId, true);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::unsubscribe(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    m_data.setFollowing(user->id, str(request.data, "publicId"), false);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::updateSingleAppHomeStatus(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "appId");
    if (!m_data.isFollowing(user->id, appId))
        return Reply::failure(3, QStringLiteral("未关注该应用"));
    QString error;
    const QVariantList entry{QVariantMap{{QStringLiteral("appId"), appId},
                                         {QStringLiteral("isHome"), str(request.data, "isHome")},
                                         {QStringLiteral("sort"), str(request.data, "sort")}}};
    if (!m_data.setHomeApps(user->id, entry, &error))
        return Reply::failure(2, error);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::setMsgReceiveFlag(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString flag = str(request.data, "flag");
    if (flag != QLatin1String("1") && flag != QLatin1String("0"))
        return Reply::failure(2, QStringLiteral("接收标记不正确"));
    m_data.setReceiving(user->id, str(request.data, "publicId"), flag == QLatin1String("1"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::queryAppHisMass(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "publicId");
    QVariantList records;
    int n = 0;
    for (QVariantMap content : m_data.massMessagesOf(appId)) {
        content.insert(QStringLiteral("receiverId"), user->id);
        records.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("mass_%1_%2").arg(appId).arg(++n)},
                                   {QStringLiteral("update_time"), str(content, "sendTime")},
                                   {QStringLiteral("content"), content}});
    }
    return Reply::success(QVariantMap{{QStringLiteral("msgs"), records}});
}

void CampusSim::publishMassPictures()
{
    for (const QVariant &v : m_data.apps()) {
        for (const QVariantMap &content : m_data.massMessagesOf(str(v.toMap(), "appId"))) {
            const QVariantList articles =
                content.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList();
            for (const QVariant &a : articles) {
                const QVariantMap article = a.toMap();
                m_server.setFile(str(article, "PicUrl"),
                                 PictureMaker::badge(str(article, "Title").left(2), str(article, "Url")), "image/png");
                m_server.setFile(str(article, "Url"), PictureMaker::page(str(article, "Title")),
                                 "text/html; charset=utf-8");
            }
            if (str(content, "mediaType") == QLatin1String("picture"))
                m_server.setFile(str(content, "url"), PictureMaker::cover(QStringLiteral("星园"), str(content, "url")),
                                 "image/png");
        }
    }
}
// ---- friend requests, invitations and applications ----

namespace {
QString jsonText(const QVariantMap &map)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(map)).toJson(QJsonDocument::Compact));
}
} // namespace

bool CampusSim::mayViewLinkInfo(const Person &person, const Person &viewer) const
{
    if (person.id == viewer.id)
        return true;
    const QString state = person.profile.value(QStringLiteral("linkInfoState")).toString();
    if (state.isEmpty())
        return true; // never chosen: shown, as before the choice existed
    const bool toFriends = state == QLatin1String("1") || state == QLatin1String("3");
    const bool toGroups = state == QLatin1String("2") || state == QLatin1String("3");
    return (toFriends && m_data.areFriends(person.id, viewer.id)) || (toGroups && m_data.shareGroup(person.id, viewer.id));
}

void CampusSim::deliverCommand(const QString &userId, const QString &senderId, const QString &businessId,
                               const QString &text, const QString &detail)
{
    const QString sendTime = now();
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("cmd")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("senderId"), senderId},
                              {QStringLiteral("receiverId"), userId},
                              {QStringLiteral("businessId"), businessId},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("detail"), detail},
                              {QStringLiteral("sendTime"), sendTime}};
    deliver(userId, QVariantMap{{QStringLiteral("id"), nextMessageId()},
                                {QStringLiteral("update_time"), sendTime},
                                {QStringLiteral("content"), content}});
}

void CampusSim::requestFriendship(const Person &from, const Person &to, const QString &note)
{
    m_friendRequests.append({from.id, to.id});
    deliverCommand(to.id, from.id, QStringLiteral("friendValidate"), note, jsonText(m_data.personRecord(from)));
}

void CampusSim::applyToGroup(const SampleData::Group &group, const Person &applicant, const QString &note)
{
    const QPair<QString, QString> application{group.id, applicant.id};
    if (m_applications.contains(application))
        return;
    m_applications.append(application);
    QVariantMap detail = m_data.personRecord(applicant);
    detail.insert(QStringLiteral("groupId"), group.id);
    detail.insert(QStringLiteral("groupName"), group.name);
    for (const QString &manager : m_data.groupAdmins(group))
        if (m_data.personById(manager))
            deliverCommand(manager, applicant.id, QStringLiteral("applyToJoinGrp"), note, jsonText(detail));
}

void CampusSim::pushPendingRequests(const Person &user)
{
    for (const SampleData::PendingRequest &r : m_data.pendingRequests()) {
        const Person *from = m_data.personById(r.from);
        const SampleData::Group *group = m_data.groupById(r.group);
        if (!from)
            continue;
        // Invitations come with the sample's own list ("groupInvitations").
        if (r.kind == QLatin1String("friend") && r.to == user.id)
            requestFriendship(*from, user, r.note);
        else if (r.kind == QLatin1String("apply") && group && m_data.groupAdmins(*group).contains(user.id)
                 && !group->members.contains(from->id))
            applyToGroup(*group, *from, r.note);
    }
}

CampusSim::Reply CampusSim::sendFriendReq(const Request &request, const Person *user)
{
    const Person *receiver = m_data.personById(str(request.data, "receiverId"));
    if (!receiver)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    if (receiver->id == user->id)
        return Reply::failure(3, QStringLiteral("不能添加自己为好友！"));
    // The receiver's range names the kinds of users who may ask: "T" staff, "S" students.
    const QString range = receiver->profile.value(QStringLiteral("friendRange")).toString();
    const QString letter = user->type == QLatin1String("T") ? QStringLiteral("T") : QStringLiteral("S");
    if (!range.contains(letter))
        return Reply::failure(3, QStringLiteral("对方暂未打开好友添加功能！"));
    if (m_data.areFriends(user->id, receiver->id))
        return Reply::failure(2, QStringLiteral("对方已经是您的好友"));
    requestFriendship(*user, *receiver, str(request.data, "validateMsg"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::addFriend(const Request &request, const Person *user)
{
    const QString requester = str(request.data, "friend_id");
    const auto from = [&](const PendingFriend &p) { return p.from == requester && p.to == user->id; };
    // Only a person who asked may be made a friend.
    if (std::none_of(m_friendRequests.cbegin(), m_friendRequests.cend(), from))
        return Reply::failure(2, QStringLiteral("没有该好友请求"));
    m_friendRequests.erase(std::remove_if(m_friendRequests.begin(), m_friendRequests.end(), from),
                           m_friendRequests.end());
    const Person *other = m_data.personById(requester);
    if (!other)
        return Reply::failure(2, QStringLiteral("该用户不存在"));
    m_data.addFriends(user->id, other->id);
    deliverCommand(other->id, QStringLiteral("system"), QStringLiteral("becomeFriend"),
                   QStringLiteral("%1已同意您的好友请求").arg(user->name), user->id);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

CampusSim::Reply CampusSim::acceptJoinGrp(const Request &request, const Person *user)
{
    const QString groupId = str(request.data, "groupId");
    const QString applicant = str(request.data, "memberId");
    const SampleData::Group *group = m_data.groupById(groupId);
    if (!group)
        return Reply::failure(2, QStringLiteral("群组不存在！"));
    if (!m_data.groupAdmins(*group).contains(user->id))
        return Reply::failure(3, QStringLiteral("您不是该群组的管理员"));
    const QPair<QString, QString> application{groupId, applicant};
    if (!m_applications.contains(application))
        return Reply::failure(2, QStringLiteral("没有该入群申请"));
    m_applications.removeAll(application);
    m_data.addGroupMembers(groupId, {applicant});
    // The new member's directory learns of the group.
    deliverCommand(applicant, QStringLiteral("system"), QStringLiteral("addGrpMember"),
                   QStringLiteral("您已加入群组%1").arg(group->name), groupId);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

CampusSim::Reply CampusSim::delFriend(const Request &request, const Person *user)
{
    const QString otherId = str(request.data, "friend_id");
    if (!m_data.removeFriends(user->id, otherId))
        return Reply::failure(2, QStringLiteral("对方不是您的好友"));
    deliverCommand(otherId, QStringLiteral("system"), QStringLiteral("endFriendship"),
                   QStringLiteral("%1解除了与您的好友关系").arg(user->name), user->id);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}
