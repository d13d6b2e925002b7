// The contact detail screen against the campus-server double on a real store: what the
// person's "linkInfoState" lets each kind of viewer see and do, the numbers handed to
// the dialler and whether the desktop has anything to take them, how the given id is
// resolved, and ending a friendship with its refresh.


#include "contacts/ContactDetailController.h"
#include "contacts/FriendDetailViewController.h"
#include "data/store/ContactDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "platform/ProgressHUD.h"
#include "platform/ChoiceDialog.h"
#include "platform/UrlOpener.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
// QTest::addColumn<Reply> and QFETCH carry the reply through the meta-type system, so the type is
// declared to it here. The macro has to stand at global scope, outside the namespace below and
// ahead of the data functions that use it.
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// The signed-in user. Friend and membership keys below are built as this id, the other person's id
// and the relation, so a friend row of u5 is keyed "u_me_u5_Friend".
const QString kMe = QStringLiteral("u_me");
const QString kPeer = QStringLiteral("u5");

// Builds one directory row in the form the store takes. Entries of more are inserted last and
// replace a default of the same key: the group row in linkInfo passes TYPE "O" and so loses the
// "S" set here.
QVariantMap row(const QString &pk, const QString &id, const QString &ref, const QVariantMap &more = {})
{
    QVariantMap r{{"PK_ID", pk}, {"ID", id}, {"NAME", "高雪"}, {"REF_ID", ref}, {"TYPE", "S"}, {"OPERATE", "U"}};
    for (auto it = more.cbegin(); it != more.cend(); ++it)
        r.insert(it.key(), it.value());
    return r;
}

// A failing QVERIFY returns from this helper only. The failure is recorded, but the calling test
// goes on to its next line.
void store(const QVariantList &rows)
{
    QVERIFY(ContactDao::updateDBWithSQLiteStatement(rows, false));
}

// Builds the "user" part of a queryUserInfo reply. An invalid QVariant leaves its key out instead
// of sending null, so user(QVariant(), QVariant()) is a record with neither "linkInfoState" nor
// "phone".
QVariantMap user(const QVariant &state, const QVariant &phone = "13800000000")
{
    QVariantMap u{{"userId", kPeer}, {"userName", "高雪"}, {"sex", "女"}, {"type", "S"}, {"dept", "计算机学院"},
                  {"email", "gx@xyu.edu.cn"}, {"headImg", "/head/u5.png"}, {"friendRange", "TS"}};
    if (state.isValid())
        u.insert("linkInfoState", state);
    if (phone.isValid())
        u.insert("phone", phone);
    return u;
}
} // namespace

// Each test seeds the local store, sets the replies of the server double, and only then calls
// open(), because the screen asks for the profile once it is up. Members are destroyed in reverse
// order, so any remaining stack goes before the server, and the server before the data folder.
class TestContactDetail : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // Puts a detail screen for the id on a new stack and returns it once it is ready to be
    // clicked. The result is null if the window is not exposed or, with waitForProfile, if no
    // profile arrives within 5000 ms. The pointer is meant for use while this stack stands;
    // cleanup() or another open() replaces it.
    ContactDetailController *open(const QString &id, bool waitForProfile = true)
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        auto *screen = new ContactDetailController;
        // The id and type are set before the push, so that they are in place by the time the
        // screen is shown and looks the person up.
        screen->setContactId(id);
        screen->setTypeContact("1");
        stack->push(screen);
        if (!QTest::qWaitForWindowExposed(screen))
            return nullptr;
        // qWaitFor keeps the event loop turning, which lets the reply travel and be handled while
        // the test waits. A test whose profile request fails must pass false, as userInfo() then
        // stays empty and this wait would run out.
        if (waitForProfile && !QTest::qWaitFor([screen] { return screen->userInfo().has_value(); }, 5000))
            return nullptr;
        return screen;
    }

private slots:
    // Listening comes before configureHub(). Recording is switched on before any click, so the
    // tests read the sms and tel addresses back from UrlOpener.
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        ScreenFixture::signIn(kMe);
        UrlOpener::setRecording(true);
    }
    // Runs before every data row, not just every test function. The requests are cleared because
    // the tests read first() and exact counts, which leftovers from an earlier row would falsify.
    void init()
    {
        QVERIFY(ContactDao::updateDBWithSQLiteStatement({}, true));
        MessageSessionDao::deleteMessageSessionAll();
        server.clearRequests();
        // These are the three commands for which tests in this class set replies. A test that sets
        // a new command's reply needs that command added here, or the reply carries over to the
        // next test.
        for (const char *c : {"queryUserInfo", "delFriend", "refreshAdBook"})
            server.clearReply(QLatin1String(c));
        UrlOpener::clearRecorded();
    }
    // Qt Test calls this after a failed test too, so a screen left by an early return does not
    // stay up into the next row.
    void cleanup() { stack.reset(); }

    // Five states times three viewers give fifteen rows. The state stays a QVariant so that an
    // absent value can be told from a string.
    void linkInfo_data()
    {
        QTest::addColumn<QVariant>("state");
        QTest::addColumn<QString>("viewer"); // friend, group, neither
        QTest::addColumn<bool>("visible");
        // State "1" shows the details to friends only, "2" to group-mates only, "3" to both, and
        // "0" to none of the three. A record without the key hides nothing, even from someone who
        // is neither.
        const struct { const char *state; bool friendSees, groupSees, otherSees; } cases[] = {
            {"0", false, false, false}, {"1", true, false, false}, {"2", false, true, false},
            {"3", true, true, false},   {nullptr, true, true, true},
        };
        for (const auto &c : cases) {
            // A null state becomes an invalid QVariant, which user() takes as "leave the key out".
            // The row name needs its own text, since a null pointer cannot be formatted with %s.
            const QVariant state = c.state ? QVariant(c.state) : QVariant();
            const char *name = c.state ? c.state : "missing";
            QTest::addRow("%s, friend", name) << state << "friend" << c.friendSees;
            QTest::addRow("%s, group-mate", name) << state << "group" << c.groupSees;
            QTest::addRow("%s, neither", name) << state << "neither" << c.otherSees;
        }
    }
    // Mail and phone follow the same rule, and so do the two buttons: what the labels hide must
    // not reach the dialler either.
    void linkInfo()
    {
        QFETCH(QVariant, state);
        QFETCH(QString, viewer);
        QFETCH(bool, visible);
        // The person is in a department of the directory in every row, so "neither" means known
        // but unrelated rather than absent from the store.
        store({row("xyu_cs_" + kPeer, kPeer, "xyu_cs")});
        if (viewer == QLatin1String("friend"))
            store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        // Group membership takes two rows: the group itself under "usergrp" with ORG_TYPE "Group",
        // and the person's row whose REF_ID names that group, "g1".
        if (viewer == QLatin1String("group"))
            store({row("g1", "g1", "usergrp", {{"TYPE", "O"}, {"ORG_TYPE", "Group"}}),
                   row(kMe + "_" + kPeer + "_g1", kPeer, "g1")});
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user(state)}}));
        ContactDetailController *screen = open(kPeer);
        QVERIFY(screen);
        QCOMPARE(shownText(screen->usermail()),
                 visible ? QStringLiteral(" 邮箱： gx@xyu.edu.cn") : QStringLiteral(" 邮箱： 对方设置了邮箱不可见"));
        QCOMPARE(shownText(screen->userphone()),
                 visible ? QStringLiteral(" 手机： 13800000000") : QStringLiteral(" 手机： 对方设置了手机不可见"));

        // Messaging hands its address on at once, while calling asks for confirmation first. That
        // is why one alert is expected after both clicks, and why the sms address is recorded
        // ahead of the tel one.
        QTest::mouseClick(screen->btmessage(), Qt::LeftButton);
        QTest::mouseClick(screen->btmobile(), Qt::LeftButton);
        if (visible) {
            // value(0) gives null for an empty list, so a missing confirmation fails at the check
            // below instead of crashing.
            AlertView *confirm = AlertView::visibleAlerts().value(0);
            QVERIFY(confirm);
            confirm->pressButtonAtIndex(1);
            QCOMPARE(UrlOpener::recordedUrls(), QList<QUrl>({QUrl("sms://13800000000"), QUrl("tel:13800000000")}));
        } else {
            // Each tap says so; the second notice takes the place of the first.
            QCOMPARE(ScreenFixture::notices(screen).count("对方设置了手机号码不可见"), 1);
            // A hidden number must stop both actions before any address is built, so the recording
            // has to be empty and not merely free of the number.
            QVERIFY(UrlOpener::recordedUrls().isEmpty());
        }
    }

    // The name carries markup to check that labels show it as typed and do not render it as rich
    // text.
    void labelsOfTheProfile()
    {
        // With no "linkInfoState" everyone may see the details, so the "未设置" texts below come from
        // the missing values and not from the visibility rule.
        QVariantMap staff = user(QVariant(), QVariant());
        staff.insert("type", "T");
        staff.insert("userName", "<b>王</b>");
        staff.remove("email");
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", staff}}));
        ContactDetailController *screen = open(kPeer);
        QCOMPARE(shownText(screen->username()), QStringLiteral("<b>王</b>"));
        QCOMPARE(shownText(screen->usersex()), QStringLiteral(" 性别： 女"));
        QCOMPARE(shownText(screen->userclass()), QStringLiteral("教职工"));
        QCOMPARE(shownText(screen->userdepart()), QStringLiteral(" 机构 ：计算机学院"));
        QCOMPARE(shownText(screen->usermail()), QStringLiteral(" 邮箱： 未设置"));
        QCOMPARE(shownText(screen->userphone()), QStringLiteral(" 手机： 未设置"));
        // No number: both actions say so, the second notice in the first one's place.
        QTest::mouseClick(screen->btmessage(), Qt::LeftButton);
        // The whole list is compared, here and after the second click, so a second notice stacked
        // on the first would fail even with the same text.
        QCOMPARE(ScreenFixture::notices(screen), QStringList{"未设置手机号码"});
        QTest::mouseClick(screen->btmobile(), Qt::LeftButton);
        QCOMPARE(ScreenFixture::notices(screen), QStringList{"未设置手机号码"});
        QVERIFY(UrlOpener::recordedUrls().isEmpty());
        // Not a friend: the screen offers the request.
        QVERIFY(screen->addFriendButton()->isVisible());
        QVERIFY(!screen->deleteFriendButton()->isVisible());
        QTest::mouseClick(screen->addFriendButton(), Qt::LeftButton);
        // qobject_cast gives null when the top screen is of another class, so the check below
        // proves both that a screen was pushed and that it is the request screen.
        auto *request = qobject_cast<FriendDetailViewController *>(stack->top());
        QVERIFY(request);
        QCOMPARE(request->friendtype(), QStringLiteral("1"));
        // The record is handed on with the raw name. Escaping belongs to display, and an escaped
        // copy here would show up as "&lt;b&gt;" further on.
        QCOMPARE(request->friendInfoDic().value("userName").toString(), QStringLiteral("<b>王</b>"));
    }

    // Left in place, the "?" of the first number would start a query in the address and "body=x"
    // would become message text. In the second number the letters drop out and the digits around
    // them join: "12ab34" gives "1234".
    void numbersAreReducedToDialCharacters_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("dialled");
        QTest::newRow("query") << "123?body=x" << "123";
        QTest::newRow("letters") << "12ab34" << "1234";
    }
    void numbersAreReducedToDialCharacters()
    {
        QFETCH(QString, number);
        QFETCH(QString, dialled);
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("3", number)}}));
        // State "3" shows the number to friends, so the friend row is needed; without it the taps
        // would only say that the number is hidden.
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        ContactDetailController *screen = open(kPeer);
        QTest::mouseClick(screen->btmessage(), Qt::LeftButton);
        QTest::mouseClick(screen->btmobile(), Qt::LeftButton);
        AlertView::visibleAlerts().value(0)->pressButtonAtIndex(1);
        const QString encoded = QString::fromLatin1(QUrl::toPercentEncoding(dialled));
        QCOMPARE(UrlOpener::recordedUrls(), QList<QUrl>({QUrl("sms://" + encoded), QUrl("tel:" + encoded)}));
    }

    // Where nothing on the machine takes "sms:" or "tel:", each tap says so.
    void noDiallerIsSaid()
    {
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("3", "13800000000")}}));
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        ContactDetailController *screen = open(kPeer);
        // The second argument makes the opener answer that nothing took the address, while the
        // attempt is still recorded. It is set after open(), just before the taps it concerns.
        UrlOpener::setRecording(true, false);
        QTest::mouseClick(screen->btmessage(), Qt::LeftButton);
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("您的设备不支持该功能"));
        // The first alert is dismissed so that the call confirmation is the only alert when
        // value(0) is read below.
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        QTest::mouseClick(screen->btmobile(), Qt::LeftButton);
        AlertView::visibleAlerts().value(0)->pressButtonAtIndex(1); // 呼叫
        // Pressing the call button closes the confirmation, and the message about the missing
        // dialler takes over, so the count is one again.
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("您的设备不支持该功能"));
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
        UrlOpener::setRecording(true);
        // Both addresses were tried and refused, so two entries are recorded although nothing was
        // opened.
        QCOMPARE(UrlOpener::recordedUrls().size(), 2);
    }

    // Where the desktop has an application for "sms:" and "tel:", the taps hand the
    // numbers on; where none is registered (or it is gone or taken away), each says so.
    void theDesktopsHandlersDecide_data()
    {
        // Files under the desktop's folders: "config" is XDG_CONFIG_HOME, "home"
        // XDG_DATA_HOME, "share" XDG_DATA_DIRS.
        QTest::addColumn<QVariantMap>("files");
        QTest::addColumn<bool>("handled");
        // This entry can be installed but names no schemes. Rows that use it are handled only if a
        // defaults list or the cache ties it to "sms" and "tel".
        const QString app = QStringLiteral("[Desktop Entry]\nType=Application\nName=Dialer\nExec=dialer %u\n");
        const QString declaring = app + QStringLiteral("MimeType=text/plain;x-scheme-handler/sms;x-scheme-handler/tel;\n");
        const QString defaults = QStringLiteral(
            "[Default Applications]\nx-scheme-handler/sms=dialer.desktop\nx-scheme-handler/tel=dialer.desktop\n");
        // An installed application that does not declare the schemes must not count as a handler.
        QTest::newRow("nothing registered") << QVariantMap{{"share/applications/editor.desktop", app}} << false;
        QTest::newRow("the user's default")
            << QVariantMap{{"config/mimeapps.list", defaults}, {"share/applications/dialer.desktop", app}} << true;
        // The defaults name dialer.desktop, but no folder holds that file. A listed default counts
        // only while its application exists.
        QTest::newRow("a default whose application is gone") << QVariantMap{{"config/mimeapps.list", defaults}} << false;
        QTest::newRow("declared by the application") << QVariantMap{{"home/applications/dialer.desktop", declaring}} << true;
        // The application file itself declares nothing here, so only the cache links it to the two
        // schemes.
        QTest::newRow("in the applications' cache")
            << QVariantMap{{"share/applications/mimeinfo.cache",
                            "[MIME Cache]\nx-scheme-handler/sms=dialer.desktop;\nx-scheme-handler/tel=dialer.desktop;\n"},
                           {"share/applications/dialer.desktop", app}}
            << true;
        // The application declares both schemes, yet the user's removal outweighs its declaration.
        QTest::newRow("taken away by the user")
            << QVariantMap{{"config/mimeapps.list",
                            "[Removed Associations]\nx-scheme-handler/sms=dialer.desktop;\nx-scheme-handler/tel=dialer.desktop;\n"},
                           {"share/applications/dialer.desktop", declaring}}
            << false;
    }
    void theDesktopsHandlersDecide()
    {
        QFETCH(QVariantMap, files);
        QFETCH(bool, handled);
        QTemporaryDir desktop;
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            const QString path = desktop.filePath(it.key());
            // The keys contain subfolders such as "share/applications", which have to exist before
            // the file can be opened for writing.
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            // The file object lives for one turn of the loop; leaving the scope flushes and closes
            // it, so the content is on disk before the screen looks.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(it.value().toString().toUtf8());
        }
        // All four variables are redirected, including XDG_CONFIG_DIRS to a folder no row fills.
        // Otherwise handlers registered on the machine running the test could change the result.
        const QList<QPair<const char *, QString>> folders{{"XDG_CONFIG_HOME", "config"}, {"XDG_CONFIG_DIRS", "etc"},
                                                          {"XDG_DATA_HOME", "home"}, {"XDG_DATA_DIRS", "share"}};
        QHash<QByteArray, QByteArray> before;
        for (const auto &[variable, folder] : folders) {
            // qgetenv returns a null array for an unset variable and an empty one for a variable
            // set to nothing. The restore step below relies on that difference to unset the one
            // and set the other.
            before.insert(variable, qgetenv(variable));
            qputenv(variable, desktop.filePath(folder).toLocal8Bit());
        }
        // The guard also runs when a QVERIFY returns early, so neither the environment nor the
        // opener's mode leaks into later tests. It is declared after the temporary folder and the
        // saved values, and so runs while both still exist.
        const auto restore = qScopeGuard([&] {
            for (auto it = before.cbegin(); it != before.cend(); ++it)
                it.value().isNull() ? qunsetenv(it.key()) : qputenv(it.key(), it.value());
            UrlOpener::setRecording(true);
        });
        // In this mode the opener's answer comes from the desktop files written above instead of a
        // fixed yes or no.
        UrlOpener::setRecording(true, UrlOpener::RecordedAnswer::AsTheDesktop);
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("3", "13800000000")}}));
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        ContactDetailController *screen = open(kPeer);
        QVERIFY(screen);

        QTest::mouseClick(screen->btmessage(), Qt::LeftButton);
        QTest::mouseClick(screen->btmobile(), Qt::LeftButton);
        // When nothing handles "sms", the first tap has already raised an alert of its own. The
        // title with the number makes sure that the one pressed is the call confirmation.
        AlertView *confirm = AlertView::visibleAlertWithTag(0);
        QVERIFY(confirm && confirm->title() == QStringLiteral("13800000000"));
        confirm->pressButtonAtIndex(1); // 呼叫
        // Messages are gathered and dismissed together after both taps, so the list has one entry
        // for each tap that was turned down.
        QStringList said;
        for (AlertView *alert : AlertView::visibleAlerts()) {
            said.append(alert->message());
            alert->pressButtonAtIndex(0);
        }
        if (handled) {
            QCOMPARE(UrlOpener::recordedUrls(), QList<QUrl>({QUrl("sms://13800000000"), QUrl("tel:13800000000")}));
            QVERIFY(said.isEmpty());
        } else {
            // Unlike the fixed refusal in noDiallerIsSaid, an address without a handler is not
            // recorded here at all.
            QVERIFY(UrlOpener::recordedUrls().isEmpty());
            QCOMPARE(said, QStringList(2, QStringLiteral("您的设备不支持该功能")));
        }
    }

    // A failed profile request must leave a usable screen: the reason is told, no user info is
    // set, and the add button stays available for someone who is not a friend.
    void failedProfileKeepsTheButtons()
    {
        server.setReply("queryUserInfo", Reply::failure(2, "该用户不存在"));
        ContactDetailController *screen = open(kPeer, false);
        QTRY_VERIFY(ScreenFixture::notices(screen).contains("获取用户信息失败：该用户不存在"));
        QVERIFY(!screen->userInfo());
        QVERIFY(screen->addFriendButton()->isVisible());
    }

    // The caller may give a row's key instead of a person's id. "u_me_u5_Friend" is looked up in
    // the store, its ID "u5" is what the server is asked for, and contactId() changes to match.
    void friendRowKeyIsResolvedFirst()
    {
        const QString key = kMe + "_" + kPeer + "_Friend";
        store({row(key, kPeer, "Friend")});
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        ContactDetailController *screen = open(key);
        QCOMPARE(server.requests("queryUserInfo").first().data, QVariantMap({{"query_user_id", kPeer}}));
        QCOMPARE(screen->contactId(), kPeer);
        QVERIFY(screen->deleteFriendButton()->isVisible());
        QVERIFY(!screen->addFriendButton()->isVisible());
    }

    // With no matching row in the store there is nothing to resolve, so the id goes to the server
    // unchanged.
    void unknownIdAsksWithTheGivenOne()
    {
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        ContactDetailController *screen = open("u_nobody");
        QCOMPARE(server.requests("queryUserInfo").first().data, QVariantMap({{"query_user_id", "u_nobody"}}));
        QCOMPARE(screen->contactId(), QStringLiteral("u_nobody"));
    }

    void cancellingTheDeleteSendsNothing()
    {
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        ContactDetailController *screen = open(kPeer);
        QTest::mouseClick(screen->deleteFriendButton(), Qt::LeftButton);
        AlertView *confirm = AlertView::visibleAlertWithTag(111);
        QVERIFY(confirm);
        QCOMPARE(confirm->message(), QStringLiteral("您确定要解除好友关系吗？"));
        confirm->pressButtonAtIndex(0);
        // Settling first gives a request sent by mistake time to arrive; a count taken straight
        // after the click could be zero too early.
        ScreenFixture::settle(server);
        QCOMPARE(server.count("delFriend"), 0);
        QCOMPARE(stack->top(), screen);
    }

    // The good refresh returns the friend row with OPERATE "D", which is what removes it from the
    // local store. The failed one leaves that row in place although the server has ended the
    // friendship.
    void deletion_data()
    {
        QTest::addColumn<Reply>("refresh");
        QTest::addColumn<QString>("text");
        QTest::newRow("refreshed") << Reply::success(QVariantMap{{"txl", QVariantMap{{"version", "9"}, {"updates", QVariantList{
            row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend", {{"OPERATE", "D"}})}}}}}) << "删除好友成功！";
        QTest::newRow("refresh failed") << Reply::failure(1, "busy") << "删除好友成功：服务器同步失败！";
    }
    void deletion()
    {
        QFETCH(Reply, refresh);
        QFETCH(QString, text);
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        // A chat with the person is stored so that its removal can be seen.
        MessageSession chat;
        chat.initWithData("p2p_" + kPeer, "p2p", kPeer, "高雪", "你好", QString(), "1", QDateTime::currentDateTime(),
                          std::nullopt);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(chat));
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        server.setReply("delFriend", Reply::success(QVariantMap{{"result", "1"}}));
        server.setReply("refreshAdBook", refresh);
        ContactDetailController *screen = open(kPeer);
        // The flag is shared beyond this screen. Clearing it after open() means only the deletion
        // can have set it by the check below.
        TabRefresh::setNeeded(false);
        QTest::mouseClick(screen->deleteFriendButton(), Qt::LeftButton);
        AlertView::visibleAlertWithTag(111)->pressButtonAtIndex(1);
        QTRY_VERIFY(ScreenFixture::alertWith(text));
        QCOMPARE(server.requests("delFriend").first().data, QVariantMap({{"friend_id", kPeer}}));
        // The chat goes in both rows: it follows the accepted command and does not wait for the
        // directory refresh.
        QVERIFY(!MessageSessionDao::queryMsgSessionById("p2p_" + kPeer));
        QVERIFY(TabRefresh::needed());
        // Expected false after the good refresh, whose "D" row removed the friend, and true after
        // the failed one, where the old row is still stored.
        QCOMPARE(ContactDao::isMyFriend(kMe + "_" + kPeer + "_Friend"), text != QStringLiteral("删除好友成功！"));
        ScreenFixture::alertWith(text)->pressButtonAtIndex(0);
        // Dismissing the alert leaves the detail screen, so only the bottom screen of the stack
        // remains.
        QTRY_COMPARE(stack->nav()->viewControllers().size(), 1);
        TabRefresh::setNeeded(false);
    }

    // A forced sign-out while "delFriend", or the directory refresh after it, is out:
    // the overlay stays over both and goes at the answer, though nothing of it is told
    // or stored in the new sign-in.
    void overlayGoesWhenTheSignInChangedMeanwhile_data()
    {
        // Names the command whose reply is held back, which decides at what stage the sign-in
        // changes.
        QTest::addColumn<QString>("held");
        QTest::newRow("the command") << "delFriend";
        QTest::newRow("the refresh") << "refreshAdBook";
    }
    void overlayGoesWhenTheSignInChangedMeanwhile()
    {
        QFETCH(QString, held);
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        server.setReply("delFriend", Reply::success(QVariantMap{{"result", "1"}}));
        server.holdReplies(held);
        ContactDetailController *screen = open(kPeer);
        QTest::mouseClick(screen->deleteFriendButton(), Qt::LeftButton);
        AlertView::visibleAlertWithTag(111)->pressButtonAtIndex(1);
        // A held reply shows that the request has arrived, so the sign-in changes while it is
        // truly outstanding. One overlay is expected at either stage.
        QTRY_COMPARE(server.heldCount(), 1);
        QCOMPARE(ProgressHUD::allHUDsForView(screen).size(), 1);

        // An empty user id ends the sign-in. The held reply is released only afterwards, so it
        // arrives for a user who is no longer signed in.
        DataEngine::getInstance()->setUserId(QString());
        server.releaseHeldReplies();
        QTRY_VERIFY(ProgressHUD::allHUDsForView(screen).isEmpty());
        ScreenFixture::settle(server);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(ScreenFixture::notices(screen).isEmpty());
        // With "delFriend" held, its late answer must not start a refresh, so the count is 0. With
        // the refresh held, that request had already gone out before the sign-out, so it is 1.
        QCOMPARE(server.count("refreshAdBook"), held == QLatin1String("refreshAdBook") ? 1 : 0);
        // The sign-in is shared by the whole run and made only in initTestCase(), so it has to be
        // put back for the tests that follow.
        ScreenFixture::signIn(kMe);
    }

    void failedDeletionChangesNothing_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<int>("refreshes"); // once the server answers again
        QTest::newRow("refused") << Reply::failure(2, "对方不是您的好友") << "删除好友失败！对方不是您的好友" << 0;
        // Sent, and no answer came: not known; the directory refresh is owed.
        QTest::newRow("lost") << Reply::drop() << "网络超时，请稍后查看结果" << 1;
    }
    // Neither outcome may touch the stored chat. The two differ afterwards: a refusal is final,
    // while a lost answer leaves a refresh to be made up.
    void failedDeletionChangesNothing()
    {
        QFETCH(Reply, reply);
        QFETCH(QString, notice);
        QFETCH(int, refreshes);
        store({row(kMe + "_" + kPeer + "_Friend", kPeer, "Friend")});
        MessageSession chat;
        chat.initWithData("p2p_" + kPeer, "p2p", kPeer, "高雪", "你好", QString(), "1", QDateTime::currentDateTime(),
                          std::nullopt);
        QVERIFY(MessageSessionDao::insertMessageSession2DB(chat));
        server.setReply("queryUserInfo", Reply::success(QVariantMap{{"user", user("1")}}));
        server.setReply("delFriend", reply);
        ContactDetailController *screen = open(kPeer);
        QTest::mouseClick(screen->deleteFriendButton(), Qt::LeftButton);
        AlertView::visibleAlertWithTag(111)->pressButtonAtIndex(1);
        QTRY_VERIFY(ScreenFixture::notices(screen).contains(notice));
        QVERIFY(MessageSessionDao::queryMsgSessionById("p2p_" + kPeer));
        // The count is still zero when the notice appears. Settling then lets the server answer
        // again, and the owed refresh goes out in the "lost" row only.
        QCOMPARE(server.count("refreshAdBook"), 0);
        ScreenFixture::settle(server);
        QTRY_COMPARE(server.count("refreshAdBook"), refreshes);
    }
};

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestContactDetail)
#include "tst_contactdetail.moc"
