/*
 * Builds the local server from its parts and routes each command to the area object that answers
 * it. The constructor registers one handler per entry of the command table; a request then passes
 * through dispatch(), which works out the signed-in user, turns away commands that need one, and
 * calls the entry's function pointer, and that pointer leads to a member function of the right
 * area. The areas share the one sample data object and the one push connection, so what one of
 * them changes there is seen by the others. A successful sign-in also starts a round of pushes,
 * made once per user for the life of this object.
 */
#include "CampusSim.h"

#include "AccountCommands.h"
#include "CampusFiles.h"
#include "FriendCommands.h"
#include "GroupCommands.h"
#include "MessageCommands.h"
#include "Post.h"
#include "PublicAccountCommands.h"
#include "SimSupport.h"

#include <QTimer>

#include <type_traits>

Q_LOGGING_CATEGORY(lcSim, "campussim")

using SimText::str;

namespace {
const QString kSignInLost = QStringLiteral("登录状态已经失效，请重新登录！");

// The area class of a command's member function.
template <typename>
struct AreaOf;
// Matches a pointer to member function with exactly this signature and picks out its class: for
// &GroupCommands::dropGrp, Type is GroupCommands. The primary template has no body, so a command
// method with other parameters, or a const one, stops the build at its table line.
template <typename Area>
struct AreaOf<CommandArea::Reply (Area::*)(const CommandArea::Request &, const CommandArea::Person *)>
{
    using Type = Area;
};
} // namespace

// The parts made below are handed references to m_data, m_server and each other, not owners. That
// works because the header declares the data, options and server ahead of the parts: members are
// destroyed in reverse order, so the parts go first.
CampusSim::CampusSim(SampleData data, Options options, QObject *parent)
    : QObject(parent), m_data(std::move(data)), m_options(std::move(options)), m_server(this)
{
    // The order of creation matters: the areas are given *m_post and *m_files, and the public
    // accounts *m_messages, so each of these must exist before it is dereferenced.
    m_post = std::make_unique<Post>(m_server, m_options.pushHost, m_options.pushPort);
    m_files = std::make_unique<CampusFiles>(m_data, m_server, m_options.uploadsFolder);
    m_accounts = std::make_unique<AccountCommands>(
        m_data, *m_post, m_server, *m_files, m_options.password, [this](const QString &userId) {
            // After the reply, so that the client holds its sign-in when the pushes come.
            QTimer::singleShot(0, this, [this, userId] {
                // Only the id is carried into the delayed call, and the person is looked up afresh
                // when it runs; an id that no longer matches anyone pushes nothing.
                if (const Person *person = m_data.personById(userId))
                    pushAtSignIn(*person);
            });
        });
    m_messages = std::make_unique<MessageCommands>(m_data, *m_post, m_options.echoDelayMs);
    m_groups = std::make_unique<GroupCommands>(m_data, *m_post, m_server, *m_files);
    m_friends = std::make_unique<FriendCommands>(m_data, *m_post);
    m_publicAccounts = std::make_unique<PublicAccountCommands>(m_data, *m_post, m_server, *m_messages);

    m_server.setRecordHistory(false);
    // Commands the sample university does not know yet are refused with a clear text.
    m_server.setDefaultReply(Reply::failure(404, QStringLiteral("校园服务器暂不支持该功能")));
    // Each lambda keeps its own copy of the table entry, which is just a name, a function pointer
    // and a flag.
    for (const Command &command : commands())
        m_server.setHandler(QLatin1String(command.name),
                            [this, command](const Request &request) { return dispatch(command, request); });
    m_server.setUploadHandler([this](const CampusServerDouble::Upload &upload) { return m_files->storeUpload(upload); });
    // Published before the constructor returns, and so before a caller can reach listen(): the
    // first client already finds the pictures, pages and kept uploads.
    m_files->publish();
}

// Defined here and not in the header, because the unique_ptr members need the complete area
// classes to delete them, and the header only forward-declares those.
CampusSim::~CampusSim() = default;

// The push connection is started only once the server listens, so a port that cannot be opened
// leaves the broker untouched. The callback queues the signal, so pushConnected() is emitted from
// this object's event loop and not from inside the Post's own code.
bool CampusSim::listen(quint16 port)
{
    return m_server.listen(port)
           && m_post->start([this] { QMetaObject::invokeMethod(this, &CampusSim::pushConnected, Qt::QueuedConnection); });
}

QString CampusSim::topicOf(const QString &userId)
{
    return Post::topicOf(userId);
}

QList<QVariantMap> CampusSim::pending(const QString &userId) const
{
    return m_post->pending(userId);
}

QList<QVariantMap> CampusSim::feedback() const
{
    return m_accounts->feedback();
}

// These specializations stand before commands(), whose table instantiates answerBy and through it
// area(). The general template has no definition, so a new area class needs its own specialization
// here or the program does not link.
template <>
AccountCommands &CampusSim::area<AccountCommands>()
{
    return *m_accounts;
}
template <>
MessageCommands &CampusSim::area<MessageCommands>()
{
    return *m_messages;
}
template <>
GroupCommands &CampusSim::area<GroupCommands>()
{
    return *m_groups;
}
template <>
FriendCommands &CampusSim::area<FriendCommands>()
{
    return *m_friends;
}
template <>
PublicAccountCommands &CampusSim::area<PublicAccountCommands>()
{
    return *m_publicAccounts;
}

// Gives each member function a plain function with the Handler signature, which lets one table
// hold methods of unrelated classes. For answerBy<&GroupCommands::dropGrp>, Area becomes
// GroupCommands, area() returns *m_groups, and dropGrp is called on it.
template <auto answer>
CampusSim::Reply CampusSim::answerBy(CampusSim &sim, const Request &request, const Person *user)
{
    using Area = typename AreaOf<decltype(answer)>::Type;
    return (sim.area<Area>().*answer)(request, user);
}

// Adding a command: a member function of its area's class, and one line here (the last
// value: the command needs a sign-in).
const QList<CampusSim::Command> &CampusSim::commands()
{
    // A command marked false still runs without a sign-in, and its method then receives a null
    // user. One marked true can count on a non-null user, since dispatch() has already refused the
    // rest.
    static const QList<Command> table = {
        // Sign-in and the user's own profile (AccountCommands).
        {"loginCheck", &answerBy<&AccountCommands::loginCheck>, false},
        {"checkIn", &answerBy<&AccountCommands::checkIn>, true},
        {"confirmMsg", &answerBy<&AccountCommands::confirmMsg>, true},
        {"loginOut", &answerBy<&AccountCommands::loginOut>, true},
        {"refreshAdBook", &answerBy<&AccountCommands::refreshAdBook>, true},
        {"refreshAdBookForced", &answerBy<&AccountCommands::refreshAdBookForced>, true},
        {"queryKewordsList", &answerBy<&AccountCommands::queryKewordsList>, true},
        {"queryWeather", &answerBy<&AccountCommands::queryWeather>, false},
        {"getUserQrCode", &answerBy<&AccountCommands::getUserQrCode>, true},
        {"updateHeadImg", &answerBy<&AccountCommands::updateHeadImg>, true},
        {"updateUserInfo", &answerBy<&AccountCommands::updateUserInfo>, true},
        {"updateFriendConfig", &answerBy<&AccountCommands::updateFriendConfig>, true},
        {"submitFeedBack", &answerBy<&AccountCommands::submitFeedBack>, true},
        // Chat messages (MessageCommands).
        {"receipt", &answerBy<&MessageCommands::receipt>, true},
        {"sendMessage", &answerBy<&MessageCommands::sendMessage>, true},
        {"queryHisMessage", &answerBy<&MessageCommands::queryHisMessage>, true},
        {"signMass", &answerBy<&MessageCommands::signMass>, true},
        // Groups (GroupCommands; the information, applications and invitations in
        // GroupInfoCommands.cpp).
        {"createGrp", &answerBy<&GroupCommands::createGrp>, true},
        {"addGrpMember", &answerBy<&GroupCommands::addGrpMember>, true},
        {"getJoinGrpQrCode", &answerBy<&GroupCommands::getJoinGrpQrCode>, true},
        {"searchGrp", &answerBy<&GroupCommands::searchGrp>, true},
        {"modifyGroupTags", &answerBy<&GroupCommands::modifyGroupTags>, true},
        {"updateGrpName", &answerBy<&GroupCommands::updateGrpName>, true},
        {"updateGrpHeadImg", &answerBy<&GroupCommands::updateGrpHeadImg>, true},
        {"updateUsrGrpNotifyStatus", &answerBy<&GroupCommands::updateUsrGrpNotifyStatus>, true},
        {"dropGrp", &answerBy<&GroupCommands::dropGrp>, true},
        {"exitGrp", &answerBy<&GroupCommands::exitGrp>, true},
        {"queryGroupInfo", &answerBy<&GroupCommands::queryGroupInfo>, true},
        {"queryStrangeGrpInfo", &answerBy<&GroupCommands::queryStrangeGrpInfo>, true},
        {"applyToJoinGrp", &answerBy<&GroupCommands::applyToJoinGrp>, true},
        {"acceptJoinGrpRequest", &answerBy<&GroupCommands::acceptJoinGrpRequest>, true},
        {"acceptJoinGrp", &answerBy<&GroupCommands::acceptJoinGrp>, true},
        // People and friends (FriendCommands).
        {"queryUserInfo", &answerBy<&FriendCommands::queryUserInfo>, true},
        {"findUser", &answerBy<&FriendCommands::findUser>, true},
        {"scan", &answerBy<&FriendCommands::scan>, true},
        {"createFriendNumber", &answerBy<&FriendCommands::createFriendNumber>, true},
        {"validateFriendNumber", &answerBy<&FriendCommands::validateFriendNumber>, true},
        {"sendFriendReq", &answerBy<&FriendCommands::sendFriendReq>, true},
        {"addFriend", &answerBy<&FriendCommands::addFriend>, true},
        {"delFriend", &answerBy<&FriendCommands::delFriend>, true},
        // Public accounts, apps, news and reports (PublicAccountCommands).
        {"queryApps", &answerBy<&PublicAccountCommands::queryApps>, true},
        {"getAppById", &answerBy<&PublicAccountCommands::getAppById>, true},
        {"setHomeApps", &answerBy<&PublicAccountCommands::setHomeApps>, true},
        {"subscribe", &answerBy<&PublicAccountCommands::subscribe>, true},
        {"unsubscribe", &answerBy<&PublicAccountCommands::unsubscribe>, true},
        {"updateSingleAppHomeStatus", &answerBy<&PublicAccountCommands::updateSingleAppHomeStatus>, true},
        {"setMsgReceiveFlag", &answerBy<&PublicAccountCommands::setMsgReceiveFlag>, true},
        {"queryAppHisMass", &answerBy<&PublicAccountCommands::queryAppHisMass>, true},
        {"queryMenus", &answerBy<&PublicAccountCommands::queryMenus>, true},
        {"sendEvent", &answerBy<&PublicAccountCommands::sendEvent>, true},
        {"queryNews", &answerBy<&PublicAccountCommands::queryNews>, false},
        {"queryReports", &answerBy<&PublicAccountCommands::queryReports>, false},
    };
    return table;
}

CampusSim::Reply CampusSim::dispatch(const Command &command, const Request &request)
{
    // Looked up for open commands too, so that queryNews, for instance, is told who asks when the
    // request carries a valid sign-in.
    const Person *user = signedInUser(request);
    if (command.needsSignIn && !user) {
        qCInfo(lcSim) << command.name << "without a valid sign-in";
        // Check-in learns of a lost sign-in from a reply without "result".
        if (request.command == QLatin1String("checkIn"))
            return Reply::success(QVariantMap());
        return Reply::failure(1, kSignInLost);
    }
    qCInfo(lcSim) << command.name << (user ? user->id : QString());
    return command.handler(*this, request, user);
}

// No session is kept: the id and password in the head of each request are checked anew. An unknown
// id and a wrong password both give null, and callers cannot tell them apart.
const SampleData::Person *CampusSim::signedInUser(const Request &request) const
{
    const Person *user = m_data.personById(str(request.head, "user_id"));
    if (!user || str(request.head, "user_password") != m_options.password)
        return nullptr;
    return user;
}

void CampusSim::pushAtSignIn(const Person &user)
{
    // The set is never cleared, so a user who signs out and in again gets nothing from here until
    // a new CampusSim is made.
    if (m_pushedAtSignIn.contains(user.id))
        return;
    m_pushedAtSignIn.insert(user.id);
    m_messages->pushSignInMessages(user);
    pushPendingRequests(user);
    m_messages->pushLatestConversations(user);
    m_groups->pushInvitationsAtSignIn(user);
}

void CampusSim::pushPendingRequests(const Person &user)
{
    // Goes through the requests of all users and picks those that concern this one: a friend
    // request by its receiver, an application by whether the user administers the group. With two
    // admins, applyToGroup is therefore called at the first sign-in of each, unless the applicant
    // has become a member in between.
    for (const SampleData::PendingRequest &r : m_data.pendingRequests()) {
        const Person *from = m_data.personById(r.from);
        // May be null, as a friend request does not need a group; only the "apply" branch tests it
        // before use.
        const SampleData::Group *group = m_data.groupById(r.group);
        if (!from)
            continue;
        // Invitations come with the sample's own list ("groupInvitations").
        if (r.kind == QLatin1String("friend") && r.to == user.id)
            m_friends->requestFriendship(*from, user, r.note);
        else if (r.kind == QLatin1String("apply") && group && m_data.groupAdmins(*group).contains(user.id)
                 && !group->members.contains(from->id))
            m_groups->applyToGroup(*group, *from, r.note);
    }
}
