// The campus server's public accounts and apps, and the news and reports.

#include "PublicAccountCommands.h"

#include "MessageCommands.h"
#include "Post.h"
#include "SimSupport.h"

using SimText::now;
using SimText::str;

// The server and the message area are held by reference and not owned, so both must outlive this
// object. The server supplies the addresses in articlePages, and the message area keeps what
// sendEvent makes.
PublicAccountCommands::PublicAccountCommands(SampleData &data, Post &post, CampusServerDouble &server,
                                             MessageCommands &messages)
    : CommandArea(data, post), m_server(server), m_messages(messages)
{
}

// The check on "user_id" applies when the key is present; without it the answer is for the
// signed-in user. The user is dereferenced unchecked, so the caller must pass a real person.
PublicAccountCommands::Reply PublicAccountCommands::queryApps(const Request &request, const Person *user)
{
    // The apps of another user are not asked for.
    if (request.data.contains(QStringLiteral("user_id")) && str(request.data, "user_id") != user->id)
        return Reply::failure(3, QStringLiteral("无权查询其他用户的应用"));
    QVariantMap data;
    data.insert(QStringLiteral("result"), QStringLiteral("1"));
    // appsFor lays this user's follow state and home places over the shared list, so two users can
    // get different values for the same app.
    data.insert(QStringLiteral("apps"), m_data.appsFor(user->id));
    data.insert(QStringLiteral("dict"), m_data.dictOfType(QStringLiteral("6")));
    return Reply::success(data);
}

PublicAccountCommands::Reply PublicAccountCommands::getAppById(const Request &request, const Person *)
{
    // appById reports no match as an empty map, so emptiness is the test for an unknown app. The
    // record is the shared one, without a user's follow state or home place.
    const QVariantMap app = m_data.appById(str(request.data, "appId"));
    if (app.isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号不存在"));
    return Reply::success(QVariantMap{{QStringLiteral("app"), app}});
}

PublicAccountCommands::Reply PublicAccountCommands::setHomeApps(const Request &request, const Person *user)
{
    const QVariant apps = request.data.value(QStringLiteral("apps"));
    // The type is tested before toList(), which turns a missing value into an empty list. The
    // sample data accepts an empty list as no change, so the reply would then be a success.
    if (apps.typeId() != QMetaType::QVariantList)
        return Reply::failure(2, QStringLiteral("应用列表不正确"));
    QString error;
    // The sample data checks the whole list before it stores anything: one bad entry refuses them
    // all, and its reason becomes the text of the failure.
    if (!m_data.setHomeApps(user->id, apps.toList(), &error))
        return Reply::failure(2, error);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

// The requester is checked before the app, so a request that is wrong on both counts is answered
// with 3, not 2. An absent "userId" passes as the requester's own.
std::optional<PublicAccountCommands::Reply> PublicAccountCommands::refuseAppRequest(const Request &request, const Person *user) const
{
    if (request.data.contains(QStringLiteral("userId")) && str(request.data, "userId") != user->id)
        return Reply::failure(3, QStringLiteral("无权替其他用户操作"));
    // Callers name the app under either key, and "publicId" wins when both are sent.
    const QString appId = request.data.contains(QStringLiteral("publicId")) ? str(request.data, "publicId")
                                                                           : str(request.data, "appId");
    if (m_data.appById(appId).isEmpty())
        return Reply::failure(2, QStringLiteral("应用不存在"));
    return std::nullopt;
}

PublicAccountCommands::Reply PublicAccountCommands::subscribe(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "publicId");
    // An application under test is followed by its test users only.
    if (!m_data.mayFollow(*user, appId))
        return Reply::failure(4, QStringLiteral("应用调试中，不能关注"));
    // Following also switches receiving on, so an earlier "0" set through setMsgReceiveFlag does
    // not survive a new follow.
    m_data.setFollowing(user->id, appId, true);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

PublicAccountCommands::Reply PublicAccountCommands::unsubscribe(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    // This takes the app off the user's home page as well. Whether it was followed before is not
    // asked, so a repeated request succeeds too.
    m_data.setFollowing(user->id, str(request.data, "publicId"), false);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

// The one-app counterpart of setHomeApps: it wraps the request's values in a list of one entry and
// leaves the checking of the flag to the sample data.
PublicAccountCommands::Reply PublicAccountCommands::updateSingleAppHomeStatus(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "appId");
    // The follow state has to be tested here, because the sample data's setHomeApps checks that
    // the app exists and the flag is valid, but not that the user follows it.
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

PublicAccountCommands::Reply PublicAccountCommands::setMsgReceiveFlag(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString flag = str(request.data, "flag");
    // Other values are refused because the comparison below would read them, "yes" for instance,
    // as "0" and switch receiving off.
    if (flag != QLatin1String("1") && flag != QLatin1String("0"))
        return Reply::failure(2, QStringLiteral("接收标记不正确"));
    m_data.setReceiving(user->id, str(request.data, "publicId"), flag == QLatin1String("1"));
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("true")}});
}

PublicAccountCommands::Reply PublicAccountCommands::queryAppHisMass(const Request &request, const Person *user)
{
    if (const std::optional<Reply> refusal = refuseAppRequest(request, user))
        return *refusal;
    const QString appId = str(request.data, "publicId");
    QVariantList records;
    int n = 0;
    // Each content is taken as a copy, since the receiver is written into it for this user and the
    // stored message must stay as it is.
    for (QVariantMap content : m_data.massMessagesOf(appId)) {
        content.insert(QStringLiteral("receiverId"), user->id);
        // The number is the message's place in the time-sorted list, counted from 1 in each
        // request: the second message of app "a" gets the id "mass_a_2".
        records.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("mass_%1_%2").arg(appId).arg(++n)},
                                   {QStringLiteral("update_time"), str(content, "sendTime")},
                                   {QStringLiteral("content"), content}});
    }
    return Reply::success(QVariantMap{{QStringLiteral("msgs"), records}});
}

PublicAccountCommands::Reply PublicAccountCommands::queryMenus(const Request &request, const Person *)
{
    const QVariantMap menu = m_data.menuOf(str(request.data, "public_id"));
    // A missing menu and an empty one are refused alike, so a success carries a menu with content.
    if (menu.isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号没有菜单"));
    return Reply::success(QVariantMap{{QStringLiteral("menu"), menu}});
}

// A menu click is answered with a text message from the public account. The reply to the request
// holds just a result; the message itself goes to the user through the post.
PublicAccountCommands::Reply PublicAccountCommands::sendEvent(const Request &request, const Person *user)
{
    const QString publicId = str(request.data, "publicId");
    // Unlike the "userId" in refuseAppRequest, the sender is compared without first asking whether
    // the key is there.
    if (str(request.data, "senderId") != user->id)
        return Reply::failure(3, QStringLiteral("发送者与登录用户不符"));
    if (m_data.appById(publicId).isEmpty())
        return Reply::failure(2, QStringLiteral("该公众号不存在"));
    // Other kinds of event are acknowledged with the same result but produce no message.
    if (str(request.data, "eventType") != QLatin1String("CLICK"))
        return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
    // An event key without a text of its own falls back to a general acknowledgement, so a click
    // does not go unanswered.
    QString text = m_data.eventReply(str(request.data, "eventKey"));
    if (text.isEmpty())
        text = QStringLiteral("已收到您的操作。");
    // The time is taken once so that the content and the record around it agree.
    const QString sendTime = now();
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("senderId"), publicId},
                              {QStringLiteral("receiverId"), user->id},
                              {QStringLiteral("text"), text},
                              {QStringLiteral("sendTime"), sendTime}};
    const QVariantMap record{{QStringLiteral("id"), m_post.nextMessageId()},
                             {QStringLiteral("update_time"), sendTime},
                             {QStringLiteral("content"), content}};
    // The record is kept before it is delivered, so it is already stored when the delivery starts.
    m_messages.keep(record);
    m_post.deliver(user->id, record);
    return Reply::success(QVariantMap{{QStringLiteral("result"), QStringLiteral("1")}});
}

PublicAccountCommands::Reply PublicAccountCommands::queryNews(const Request &request, const Person *)
{
    return articlePages(request, QStringLiteral("news"));
}

PublicAccountCommands::Reply PublicAccountCommands::queryReports(const Request &request, const Person *)
{
    return articlePages(request, QStringLiteral("reports"));
}

PublicAccountCommands::Reply PublicAccountCommands::articlePages(const Request &request, const QString &kind) const
{
    // The pages asked for so far, each of ten articles.
    bool ok = false;
    // "pageSize" counts pages, not rows. The answer starts at the first article each time, so a
    // client that scrolls on gets the earlier articles again.
    const int pages = str(request.data, "pageSize").toInt(&ok);
    if (!ok || pages < 1)
        return Reply::failure(2, QStringLiteral("pageSize 不正确"));
    const QVariantList all = m_data.articles(kind);
    // With 37 articles, 2 pages give min(37, 20) = 20 and 4 pages give min(37, 40) = 37, so asking
    // past the end is no failure. The cap of 100000 pages limits the product to 1000000.
    const qsizetype count = qMin<qsizetype>(all.size(), qsizetype(qMin(pages, 100000)) * 10);
    // Article pages come from outside the campus: under the server's other name the
    // application answers none of their calls.
    const QString pageBase = QStringLiteral("http://localhost:%1/fe/articles/").arg(m_server.port());
    const QString pictureBase = m_server.fileEngineUrl() + QStringLiteral("/articles/");
    QVariantList articles;
    for (qsizetype i = 0; i < count; ++i) {
        // The picture and page names derive from the id: an entry "x1" points to x1.png and
        // x1.html, and both have to be served under those names.
        const QVariantMap entry = all.at(i).toMap();
        const QString id = str(entry, "id");
        articles.append(QVariantMap{{QStringLiteral("Title"), str(entry, "Title")},
                                    {QStringLiteral("Description"), str(entry, "Description")},
                                    {QStringLiteral("PicUrl"), pictureBase + id + QStringLiteral(".png")},
                                    {QStringLiteral("Url"), pageBase + id + QStringLiteral(".html")}});
    }
    return Reply::success(QVariantMap{{QStringLiteral("articles"), articles}});
}
