// The campus server's sign-in and profile commands.

#include "AccountCommands.h"

#include "CampusFiles.h"
#include "CampusSim.h"
#include "Post.h"
#include "SimSupport.h"

using SimText::now;
using SimText::str;

namespace {
// Answers the campus server's account requests: a handler reads its fields from the request, works
// on the shared sample data and returns a Reply, either a success with a map or a failure with a
// code and a text for the user. loginCheck() finds the person by number; the handlers that use
// their user argument dereference it unchecked, so the caller must pass a real person. Handlers
// that change something check their input first, so a failed request leaves the stored data as it
// was.
const QString kBadLogin = QStringLiteral("用户名或密码错误，请重新输入！");
} // namespace

// One password serves every person, since loginCheck() compares each sign-in with it. signedIn is
// called there without a test for an empty function, so it must be set.
AccountCommands::AccountCommands(SampleData &data, Post &post, CampusServerDouble &server, CampusFiles &files,
                                 const QString &password, std::function<void(const QString &userId)> signedIn)
    : CommandArea(data, post), m_server(server), m_files(files), m_password(password), m_signedIn(std::move(signedIn))
{
}

AccountCommands::Reply AccountCommands::loginCheck(const Request &request, const Person *)
{
    // The number is trimmed but the password is compared exactly, blanks included.
    const Person *user = m_data.personByNumber(str(request.data, "USER_NAME").trimmed());
    // The same text for an unknown number and a wrong password.
    if (!user || str(request.data, "USER_PASSWORD") != m_password)
        return Reply::failure(1, kBadLogin);
    QVariantMap data;
    data.insert(QStringLiteral("userinfo"), m_data.userInfo(*user, m_password));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    data.insert(QStringLiteral("apps"), m_data.appsFor(user->id));
    data.insert(QStringLiteral("dict"), m_data.dict());
    // The sign-in pushes follow the reply (see CampusSim::pushAtSignIn).
    m_signedIn(user->id);
    // m_signedIn has run by now, before the reply is returned, so the callback has to put off
    // whatever it sends; a push made at once would overtake the sign-in answer.
    return Reply::success(data);
}

AccountCommands::Reply AccountCommands::checkIn(const Request &request, const Person *user)
{
    QVariantList messages;
    for (const QVariantMap &record : m_post.pending(user->id))
        messages.append(record);
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    data.insert(QStringLiteral("msg"), messages);
    // Only the version goes out here; the list itself comes from queryKewordsList(), so a client
    // can compare versions first.
    data.insert(QStringLiteral("keywordMaxVersion"), m_data.keywordVersion());
    return Reply::success(data);
}

// Accepts any confirmation without reading it and changes nothing in m_post.
AccountCommands::Reply AccountCommands::confirmMsg(const Request &, const Person *)
{
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// Changes no state here: unlike sign-in, it calls nothing back.
AccountCommands::Reply AccountCommands::loginOut(const Request &, const Person *)
{
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

AccountCommands::Reply AccountCommands::refreshAdBook(const Request &request, const Person *user)
{
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, str(request.data, "AddressBookVersion")));
    return Reply::success(data);
}

// Ignores a directory version even if the request carries one.
AccountCommands::Reply AccountCommands::refreshAdBookForced(const Request &, const Person *user)
{
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    // No version sent: the whole directory comes back.
    data.insert(QStringLiteral("txl"), m_data.directoryDelta(user->id, QString()));
    return Reply::success(data);
}

AccountCommands::Reply AccountCommands::queryKewordsList(const Request &, const Person *)
{
    QVariantMap data;
    data.insert(QStringLiteral("keywordMaxVersion"), m_data.keywordVersion());
    data.insert(QStringLiteral("list"), m_data.keywordList());
    return Reply::success(data);
}

AccountCommands::Reply AccountCommands::queryWeather(const Request &request, const Person *)
{
    QString city = str(request.data, "cityName");
    if (city.isEmpty())
        city = m_data.defaultCity();
    QVariantMap weather = m_data.weather(city);
    if (weather.isEmpty())
        return Reply::failure(2, QStringLiteral("暂无该城市的天气信息"));
    // Added only after the empty test, since with it the map would never be empty. It names the
    // city really used, so a request without one learns which default was taken.
    weather.insert(QStringLiteral("city"), city);
    return Reply::success(QVariantMap{{QStringLiteral("weather"), weather}});
}

AccountCommands::Reply AccountCommands::getUserQrCode(const Request &, const Person *user)
{
    const QString path = QStringLiteral("/qrcode/%1.png").arg(user->id);
    // The picture is put up first, so the path in the reply already leads to it.
    if (!m_files.serveQrCode(path, CampusSim::qrTicketOf(user->id)))
        return Reply::failure(2, QStringLiteral("二维码生成失败"));
    return Reply::success(
        QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}, {QStringLiteral("qrCodeSrc"), path}});
}

AccountCommands::Reply AccountCommands::updateHeadImg(const Request &request, const Person *user)
{
    const QString owner = str(request.data, "user_id");
    const QString headImg = str(request.data, "headImg");
    // The request has to name the signed-in user's own id. This refusal has code 3, while the
    // missing picture below has code 2.
    if (owner != user->id)
        return Reply::failure(3, QStringLiteral("无权修改其他用户的头像"));
    // Only a picture this server holds can become a head image.
    if (headImg.isEmpty() || !m_server.hasFile(headImg))
        return Reply::failure(2, QStringLiteral("头像文件不存在"));
    m_data.updateProfile(user->id, {{QStringLiteral("headImg"), headImg}});
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// Updates only the fields the request carries. Accepted values gather in changes and are stored in
// one step after the loop, so a good email beside a bad workStatus is not saved either.
AccountCommands::Reply AccountCommands::updateUserInfo(const Request &request, const Person *user)
{
    // Keys outside this list are ignored without an error.
    static const QStringList editable = {QStringLiteral("userName"), QStringLiteral("email"), QStringLiteral("phone"),
                                         QStringLiteral("linkInfoState"), QStringLiteral("workStatus"),
                                         QStringLiteral("userTags")};
    static const QStringList states
        = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    QVariantMap changes;
    for (const QString &key : editable) {
        // An absent key leaves the field alone, but a present and empty one is a value: an empty
        // email is stored as empty.
        if (!request.data.contains(key))
            continue;
        const QString value = request.data.value(key).toString();
        // Trimming is for this test only; the name is stored with its blanks.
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
    // Also reached when the only field sent was an empty linkInfoState, or when no key was an
    // editable one.
    if (changes.isEmpty())
        return Reply::failure(2, QStringLiteral("没有要修改的信息"));
    m_data.updateProfile(user->id, changes);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// The valid states come from the dictionary in the sample data, so a new entry there is accepted
// without a change here. Values must match exactly as text.
bool AccountCommands::isWorkState(const QString &value) const
{
    for (const QVariant &entry : m_data.dictOfType(QStringLiteral("7")))
        if (str(entry.toMap(), "dictdataValue") == value)
            return true;
    return false;
}

AccountCommands::Reply AccountCommands::updateFriendConfig(const Request &request, const Person *user)
{
    static const QStringList ranges = {QString(), QStringLiteral("T"), QStringLiteral("S"), QStringLiteral("TS")};
    const QString range = str(request.data, "friendRange");
    // The contains() test is needed because the empty range is a valid choice: an absent field
    // read as empty text would otherwise pass and be stored.
    if (!request.data.contains(QStringLiteral("friendRange")) || !ranges.contains(range))
        return Reply::failure(2, QStringLiteral("好友添加范围不正确"));
    m_data.updateProfile(user->id, {{QStringLiteral("friendRange"), range}});
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

AccountCommands::Reply AccountCommands::submitFeedBack(const Request &request, const Person *user)
{
    const QString content = str(request.data, "content");
    if (content.isEmpty())
        return Reply::failure(2, QStringLiteral("反馈内容不能为空"));
    m_feedback.append({{QStringLiteral("userId"), user->id},
                       {QStringLiteral("content"), content},
                       {QStringLiteral("time"), now()}});
    // The log gets the length, not the text, so what a user wrote does not end up in it.
    qCInfo(lcSim) << "feedback from" << user->id << "of" << content.size() << "characters";
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}
