// The router between the features' screens: a route with no maker, a screen with no
// stack to land on, the chat a target opens, and the tabs.

#include "data/store/ChatTarget.h"
#include "data/store/Contact.h"
#include "messaging/MessageViewController.h"
#include "platform/NavigationController.h"
#include "support/ScreenFixture.h"
#include "support/TestDataFolder.h"
#include "widgets/screen/MainTabs.h"
#include "widgets/screen/Routes.h"
#include "widgets/controls/SYTabBar.h"
#include "widgets/controls/TabbarView.h"

#include <QPointer>
#include <QRegularExpression>
#include <QtTest>

#include <functional>

namespace {
// A main drawer's centre that shows the tabs, as the shell's tab controller does.
class TabsCentre : public ViewController, public MainTabs
{
public:
    // The bar ends at 519 + 49 = 568, the foot of a 320 by 568 screen. It is a child of this
    // controller, which deletes it.
    TabsCentre() { m_bar = new TabbarView(QRect(0, 519, 320, 49), this); }
    TabbarView *tabbar() const override { return m_bar; }

private:
    TabbarView *m_bar;
};

// The row key and the person's or group's id are set apart, since a chat target is checked for
// both.
Contact row(const QString &rowKey, const QString &id)
{
    Contact contact;
    contact.setMPK_ID(rowKey);
    contact.setMID(id);
    return contact;
}

// An account keeps only the id, so its row key is dropped. Its case leaves the switch for the
// final return, which also gives the function a value on every path.
ChatTarget targetOf(ChatTarget::Kind kind, const Contact &row)
{
    switch (kind) {
    case ChatTarget::Kind::Person:
        return ChatTarget::person(row);
    case ChatTarget::Kind::Group:
        return ChatTarget::group(row);
    case ChatTarget::Kind::Account:
        break;
    }
    return ChatTarget::account(row.mID().value_or(QString()));
}

using Route = std::function<ViewController *()>;
} // namespace
// QFETCH and addColumn need the type known to the meta-object system. The macro has to stand at
// global scope, after the alias.
Q_DECLARE_METATYPE(Route)

class TestRoutes : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    void roadWithoutMakerMakesNothing_data()
    {
        QTest::addColumn<Route>("route");
        QTest::addColumn<QString>("name");
        // One name serves as the row's title and as the route name expected in the warning.
        const auto add = [](const char *name, Route route) { QTest::newRow(name) << route << QString::fromLatin1(name); };
        add("chat", [] { return Routes::chat(ChatTarget::account(QStringLiteral("PUB_a"))); });
        add("contactDetail", [] { return Routes::contactDetail(QStringLiteral("u1"), Routes::ContactFrom::Chat); });
        add("group", [] { return Routes::group(QStringLiteral("g1"), Routes::GroupView::Detail); });
        add("publicAccount", [] { return Routes::publicAccount(std::nullopt, QStringLiteral("p2p_a"), QString()); });
        add("webPage", [] { return Routes::webPage(QStringLiteral("http://127.0.0.1:1/a.html"), std::nullopt); });
        add("signIn", [] { return Routes::signIn(); });
        add("touristHome", [] { return Routes::touristHome(); });
        add("headImageEditor", [] { return Routes::headImageEditor(); });
        add("addFriend", [] { return Routes::addFriend(); });
        add("scan", [] { return Routes::scan(); });
        add("foundGroup", [] { return Routes::foundGroup(); });
        add("foundDiscussionGroup", [] { return Routes::foundDiscussionGroup(); });
        add("qrViewer", [] { return Routes::qrViewer(QStringLiteral("http://127.0.0.1:1/qr.png")); });
        add("personalLabels", [] { return Routes::personalLabels(std::make_shared<QList<DataDict>>()); });
        add("verificationInbox", [] { return Routes::verificationInbox(MessageSession()); });
        add("invitation", [] { return Routes::invitation(QVariantMap(), Message(), nullptr); });
        add("groupLists", [] { return Routes::groupLists(Routes::GroupList::Groups); });
        add("groupSearch", [] { return Routes::groupSearch(); });
        add("memberPicker", [] { return Routes::memberPicker(row(QStringLiteral("g1"), QStringLiteral("g1"))); });
        add("studentPicker",
            [] { return Routes::studentPicker(QStringLiteral("InstruStudent"), MemberSelection::make(), QString()); });
        add("pictureViewer", [] { return Routes::pictureViewer(QStringLiteral("/tmp/none.png")); });
        add("feedback", [] { return Routes::feedback(); });
    }
    void roadWithoutMakerMakesNothing()
    {
        QFETCH(Route, route);
        QFETCH(QString, name);
        // With a stack present, the failed push below can only come from the null screen.
        ScreenFixture::Stack stack;
        // A copy, taken before the shared table of makers is emptied through the reference that
        // makers() returns.
        const Routes::Makers installed = Routes::makers();
        Routes::makers() = Routes::Makers();
        // Must be set up before the route is called. The test fails if the warning never comes,
        // and the closing $ keeps "group" from matching a warning about "groupLists".
        QTest::ignoreMessage(
            QtWarningMsg, QRegularExpression(QStringLiteral("no screen installed for the route %1$").arg(name)));
        ViewController *made = route();
        // Put back before the first check, because a failing QVERIFY leaves the function at once
        // and the rows after it would run without makers.
        Routes::makers() = installed;
        QVERIFY(!made);
        // Pushing null is refused and the stack keeps its single root screen.
        QVERIFY(!Routes::push(made));
        QCOMPARE(stack.nav()->viewControllers().size(), 1);
        // The same route with the application's makers makes its screen.
        std::unique_ptr<ViewController> screen(route());
        QVERIFY(screen);
    }

    void screenWithoutStackIsDeleted()
    {
        // No stack exists yet. push() then returns false and deletes the screen before returning,
        // so a caller must not touch the pointer after a failed push.
        QPointer<ViewController> screen = new ViewController;
        QVERIFY(!Routes::push(screen));
        QVERIFY(screen.isNull());

        ScreenFixture::Stack stack;
        screen = new ViewController;
        // The same call with a stack succeeds, and the screen becomes the top one.
        QVERIFY(Routes::push(screen));
        QCOMPARE(stack.top(), screen.data());
    }

    void tabsWithoutMainTabsAreLeftAlone()
    {
        ScreenFixture::Stack stack; // a plain centre, without tabs
        auto *top = stack.push(new ViewController);
        // selectTab() alone never pops, so the pushed screen stays on top.
        Routes::selectTab(Routes::Tab::Me);
        QCOMPARE(stack.top(), top);
        // Going back still pops to the root when there is no tab to select. It is not animated, so
        // the count is checked without waiting.
        Routes::backToTab(Routes::Tab::Me, false);
        QCOMPARE(stack.nav()->viewControllers().size(), 1);
    }

    void chatTargetOpensItsSession_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVariantMap>("expected");
        // Builds the session dictionary. Values are stored as QString, not as raw characters, so
        // they can be read back with toString().
        const auto info = [](const char *type, const char *messtype, const char *rowKey, const char *id) {
            const auto text = [](const char *t) { return QVariant(QString::fromLatin1(t)); };
            return QVariantMap{{"sessionType", text(type)}, {"messtype", text(messtype)},
                {"record_DB_ID", text(rowKey)}, {"recordID", text(id)}};
        };
        QTest::newRow("person") << int(ChatTarget::Kind::Person) << info("p2p", "2", "xyu_cs_u1", "u1");
        QTest::newRow("group") << int(ChatTarget::Kind::Group) << info("p2g", "1", "usergrp_g1", "g1");
        // Both keys are equal here because an account target carries just one id.
        QTest::newRow("account") << int(ChatTarget::Kind::Account) << info("p2p", "3", "PUB_a", "PUB_a");
    }
    void chatTargetOpensItsSession()
    {
        QFETCH(int, kind);
        QFETCH(QVariantMap, expected);
        const QString rowKey = expected.value("record_DB_ID").toString();
        const QString id = expected.value("recordID").toString();
        const ChatTarget target = targetOf(ChatTarget::Kind(kind), row(rowKey, id));
        QCOMPARE(int(target.kind()), kind);
        // The session-to-open dictionary names the same target.
        QVERIFY(MessageViewController::targetOf(expected) == target);
        // The session id is the session type and the id: "p2p_u1" for the person, "p2g_g1" for the
        // group. An account shares the person's prefix, giving "p2p_PUB_a".
        QCOMPARE(target.sessionId(), expected.value("sessionType").toString() + "_" + id);
        ScreenFixture::Stack stack;
        // The screen is never pushed, so the test owns it and deletes it.
        std::unique_ptr<ViewController> chat(Routes::chat(target));
        auto *screen = qobject_cast<MessageViewController *>(chat.get());
        QVERIFY(screen);
        QVERIFY(screen->target() == target);
    }

    void backToTabSelectsIt_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("animated");
        QTest::newRow("me") << int(Routes::Tab::Me) << true;
        QTest::newRow("address book") << int(Routes::Tab::AddressBook) << false;
        QTest::newRow("apps") << int(Routes::Tab::Apps) << false;
    }
    void backToTabSelectsIt()
    {
        QFETCH(int, tab);
        QFETCH(bool, animated);
        auto *centre = new TabsCentre;
        ScreenFixture::Stack stack(centre);
        // Two screens over the drawer make a stack of three, so going back has to pop more than
        // one.
        stack.push(new ViewController);
        stack.push(new ViewController);
        Routes::backToTab(Routes::Tab(tab), animated);
        // An animated pop may finish later, so the count is polled while events run.
        QTRY_COMPARE(stack.nav()->viewControllers().size(), 1);
        QCOMPARE(stack.top(), stack.drawer());
        // The Tab value is used directly as the index in the bar, so the order of the enum and of
        // the bar's items must agree.
        QCOMPARE(centre->tabbar()->tabbar()->selectedIndex(), unsigned(tab));

        // Home is index 0, and it is chosen here with the stack already at its root.
        Routes::selectTab(Routes::Tab::Home);
        QCOMPARE(centre->tabbar()->tabbar()->selectedIndex(), 0u);
    }
};

QTEST_MAIN(TestRoutes)
#include "tst_routes.moc"
