// The local campus server as a process, with a real mosquitto broker: the public
// accounts' menus and events, the sample web application's pages, the news and reports
// by page, the home apps per user, following public accounts (the home flag,
// receiving them, their past mass messages).

#include "CampusSimFixture.h"

// Runs one server and broker for the whole class and checks what the server answers. Commands go
// through call(), mostly with the acting user's ID as the last argument; the replies come back as
// nested maps under "data", while pages and pictures are loaded with fetch(). The server is
// started once, so what a test changes for a user stays changed for the tests after it. That is
// why the tests that change followed accounts, home apps or receive flags do so for a user no
// other test changes. Pushed messages arrive later than the call that causes them, so those checks
// poll with QTRY_VERIFY.
class TestCampusSimPublic : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    // QtTest runs this once, before the first test and not before each one, so server state
    // carries over from test to test in the order of the slots.
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase() { stopBrokerAndSim(); }
    void sampleWebApplicationAndItsPages();
    void accountMenusEventsAndReceipts();
    void articlesComeByPage_data();
    void articlesComeByPage();
    void homeAppsAreKeptPerUser();
    void homeAppsRefuse_data();
    void homeAppsRefuse();
    void sampleAccountsAndTheirUnreadMessages();
    void followingAndTheHomeFlagPerUser();
    void accountRequestsRefuse_data();
    void accountRequestsRefuse();
    void testApplicationsAreFollowedByTheirTestUsersOnly();
    void switchedOffAccountsPushNoMassMessages();
    void pastMassMessagesOfAnAccount();
};

void TestCampusSimPublic::sampleWebApplicationAndItsPages()
{
    const QVariantMap reply = call(QStringLiteral("queryApps"), {}, QStringLiteral("u2021030001"));
    QVariantMap service;
    // If the ID is not in the list, service stays an empty map and the type comparison below
    // fails, so a missing app is not taken for a good one.
    for (const QVariant &app : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (app.toMap().value(QStringLiteral("appId")) == QStringLiteral("PUB_service"))
            service = app.toMap();
    QCOMPARE(service.value(QStringLiteral("type")).toString(), QStringLiteral("3"));
    const QString indexUrl = service.value(QStringLiteral("indexUrl")).toString();
    // The address must still hold both names literally: the server hands them out unreplaced.
    QVERIFY(indexUrl.contains(QStringLiteral("REAL_USER_ID")));
    QVERIFY(indexUrl.contains(QStringLiteral("LOGIN_PWD")));

    // The start page calls every bridge command and shows the answers.
    const QByteArray page = fetch(indexUrl.section(QLatin1Char('?'), 0, 0));
    // The page is searched as raw bytes, so a spelling changed only here or only in the page makes
    // the check fail. QVERIFY2 prints the command that was not found; a plain QVERIFY would not
    // say which one of the loop it was.
    for (const char *command : {"objc:callLoaclPhoto", "objc:passChoosedAddress:", "objc:callTelApplication:",
                                "objc:showiOSProgress", "objc:closeiOSProgress", "objc:tzmGetLocation",
                                "function uploadImage", "function tzmGetLocationCallback", "function tzmShakeCallback",
                                "/connect/oauth2/authorize"})
        QVERIFY2(page.contains(command), command);
    QVERIFY(fetch(QStringLiteral("/articles/campus-news.html")).contains("objc:tzmGetLocation"));

    // The authorize address shows the REMARK it received, as text.
    const QByteArray authorized
        = fetch(QStringLiteral("/connect/oauth2/authorize?appid=PUB_service&REMARK=%3Cb%3Eabc%3C%2Fb%3E"));
    // The REMARK travels percent-encoded: %3Cb%3Eabc%3C%2Fb%3E is <b>abc</b>, which must come back
    // with its angle brackets escaped. The next line makes sure that no second, unescaped copy
    // stands elsewhere on the page.
    QVERIFY(authorized.contains("&lt;b&gt;abc&lt;/b&gt;"));
    QVERIFY(!authorized.contains("<b>abc"));
    QVERIFY(fetch(QStringLiteral("/connect/oauth2/authorize?appid=PUB_service")).contains("没有收到 REMARK"));
}

// Follows one account through its menu: another user's sign-in sets off the pushes, the menu is
// read, a click event is sent with the key of the first button, and the answer is awaited on the
// user's topic. Signing for the mass message comes last.
void TestCampusSimPublic::accountMenusEventsAndReceipts()
{
    // The notice to sign for goes out to everyone with the sign-in pushes, at the first
    // sign-in of the run (somebody else's).
    QVERIFY(!signIn(QStringLiteral("20100006")).isEmpty());
    const QString user = QStringLiteral("u2023040001");
    const QVariantMap menu = call(QStringLiteral("queryMenus"), {{QStringLiteral("public_id"), QStringLiteral("PUB_jwtz")}}, user)
                                 .value(QStringLiteral("data")).toMap().value(QStringLiteral("menu")).toMap();
    const QVariantList buttons = menu.value(QStringLiteral("button")).toList();
    // A mismatch returns from the test here, so at(0) to at(2) below stay in range. A missing key
    // on the way to the list gives empty maps, which also ends here, with a size of 0.
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("click"));
    QCOMPARE(buttons.at(1).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("view"));
    // The third button is a submenu, known by its sub_button list and not by a type.
    QVERIFY(!buttons.at(2).toMap().value(QStringLiteral("sub_button")).toList().isEmpty());
    QVERIFY(fetch(buttons.at(1).toMap().value(QStringLiteral("url")).toString()).contains("<html"));

    const auto box = inbox(user);
    QVERIFY(box);
    // The click must wait for the subscription. Sent earlier, its answer could go out before the
    // box listens, and the wait below would run into its time limit.
    QTRY_VERIFY(box->subscribed());
    const QString key = buttons.at(0).toMap().value(QStringLiteral("key")).toString();
    QVERIFY(succeeded(call(QStringLiteral("sendEvent"),
        {{QStringLiteral("eventType"), QStringLiteral("CLICK")}, {QStringLiteral("eventKey"), key},
         {QStringLiteral("senderId"), user}, {QStringLiteral("publicId"), QStringLiteral("PUB_jwtz")}},
        user)));
    // The account's answer; a group message of an earlier test may still reach this
    // user's topic meanwhile.
    const auto answerOf = [&box] {
        // Records from other senders are passed over and the first one from PUB_jwtz is taken. An
        // empty map means that it has not come yet, which the QTRY_VERIFY below takes as a reason
        // to try again.
        for (const QVariant &r : box->records())
            if (contentOf(r).value(QStringLiteral("senderId")).toString() == QLatin1String("PUB_jwtz"))
                return contentOf(r);
        return QVariantMap();
    };
    // QTRY_VERIFY runs the event loop between its tries, so messages can come in while it waits. A
    // plain QVERIFY would look once, most likely too early.
    QTRY_VERIFY(!answerOf().isEmpty());
    const QVariantMap answer = answerOf();
    QCOMPARE(answer.value(QStringLiteral("senderId")).toString(), QStringLiteral("PUB_jwtz"));
    QVERIFY(answer.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("本周课表")));
    // An event in another user's name is refused.
    QVERIFY(!succeeded(call(QStringLiteral("sendEvent"),
        {{QStringLiteral("eventType"), QStringLiteral("CLICK")}, {QStringLiteral("eventKey"), key},
         {QStringLiteral("senderId"), QStringLiteral("u2021010001")}, {QStringLiteral("publicId"), QStringLiteral("PUB_jwtz")}},
        user)));

    // The trailing underscore is needed because signed is a C++ keyword. Two things are checked:
    // that the call succeeded, and that its data holds the text "true" as result.
    const QVariantMap signed_ = call(QStringLiteral("signMass"), {{QStringLiteral("massId"), QStringLiteral("MASS_20240902_001")}}, user);
    QVERIFY(succeeded(signed_));
    QCOMPARE(signed_.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // An ID that belongs to no mass message is refused, so success above is not simply the answer
    // to any ID.
    QVERIFY(!succeeded(call(QStringLiteral("signMass"), {{QStringLiteral("massId"), QStringLiteral("MASS_none")}}, user)));
}

void TestCampusSimPublic::articlesComeByPage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<int>("count"); // -1: refused
    // pageSize counts pages of ten, not articles: "2" asks for 20. The list ends where the
    // articles do, so "9" would be 90 but gives the 24 news there are, and two pages of reports
    // give 16 instead of 20. Adding or removing sample articles changes these two counts.
    QTest::newRow("news, one page") << "queryNews" << "1" << 10;
    QTest::newRow("news, two pages") << "queryNews" << "2" << 20;
    QTest::newRow("news, more than there are") << "queryNews" << "9" << 24;
    QTest::newRow("reports, one page") << "queryReports" << "1" << 10;
    QTest::newRow("reports, two pages") << "queryReports" << "2" << 16;
    // Zero pages is refused and not answered with an empty list. The column is text so that the
    // next row can send "二", the Chinese numeral two, which does not pass as a number.
    QTest::newRow("no pages") << "queryNews" << "0" << -1;
    QTest::newRow("not a number") << "queryReports" << "二" << -1;
}

void TestCampusSimPublic::articlesComeByPage()
{
    QFETCH(QString, command);
    QFETCH(QString, pageSize);
    QFETCH(int, count);
    // Asked before sign-in, as the tourist screen does.
    const QVariantMap reply = call(command, {{QStringLiteral("pageSize"), pageSize}});
    // A refused row ends here, as its reply has no articles for the checks below.
    if (count < 0) {
        QVERIFY(!succeeded(reply));
        return;
    }
    QVERIFY(succeeded(reply));
    const QVariantList articles = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("articles")).toList();
    QCOMPARE(articles.size(), count);
    // The accepted rows expect at least 10 articles and the size was compared just above, so
    // first() has an element to return.
    const QVariantMap first = articles.first().toMap();
    QVERIFY(!first.value(QStringLiteral("Title")).toString().isEmpty());
    QVERIFY(!first.value(QStringLiteral("Description")).toString().isEmpty());
    // The picture comes from the campus, the page from the server's other name.
    const QUrl picture(first.value(QStringLiteral("PicUrl")).toString());
    QCOMPARE(picture.host(), QStringLiteral("127.0.0.1"));
    // mid(3) cuts the first three characters off the path, so "/ab/c.png" would become "/c.png",
    // and fetch() gets the rest. In the literal, the hex escape ends before the P, which is no hex
    // digit, so the bytes are 0x89 followed by "PNG".
    QVERIFY(fetch(picture.path().mid(3)).startsWith("\x89PNG"));
    const QUrl page(first.value(QStringLiteral("Url")).toString());
    QCOMPARE(page.host(), QStringLiteral("localhost"));
    QCOMPARE(page.port(), int(m_simPort));
    // The page holds the title as HTML in UTF-8, so the title is brought into the same form before
    // the search: an "&" in it stands as "&amp;" on the page. Searching for the raw title would
    // fail for such titles only.
    QVERIFY(fetch(page.path().mid(3)).contains(first.value(QStringLiteral("Title")).toString().toHtmlEscaped().toUtf8()));
    // Later pages start with the earlier ones.
    const QVariantMap again = call(command, {{QStringLiteral("pageSize"), QStringLiteral("1")}});
    // The whole article map is compared, not just the title. In the two-page rows this shows that
    // asking for more adds articles at the end and leaves the start of the list alone.
    QCOMPARE(again.value(QStringLiteral("data")).toMap().value(QStringLiteral("articles")).toList().first(),
             articles.first());
}

void TestCampusSimPublic::homeAppsAreKeptPerUser()
{
    const QString user = QStringLiteral("u2022020004");
    // The two entries do different things: PUB_card stays on the home page and moves to place
    // 1001, PUB_jwtz is taken off it with the flag "0".
    const QVariantMap reply = call(QStringLiteral("setHomeApps"),
                                   {{QStringLiteral("apps"), QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("1")),
                                                                          homeEntry(QStringLiteral("PUB_jwtz"), QStringLiteral("0"), QStringLiteral("0"))}}},
                                   user);
    QVERIFY(succeeded(reply));
    const QVariantMap mine = call(QStringLiteral("queryApps"), {}, user);
    QCOMPARE(appOf(mine, QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(), QStringLiteral("1001"));
    QCOMPARE(appOf(mine, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
    // PUB_library was not in the list that was sent and keeps its place 3, so setHomeApps changes
    // the entries it gets and does not clear the others.
    QCOMPARE(appOf(mine, QStringLiteral("PUB_library")).value(QStringLiteral("userSort")).toString(), QStringLiteral("3"));
    // The next sign-in brings the same; another user keeps the sample's.
    const QVariantMap signedIn = call(QStringLiteral("loginCheck"), {{QStringLiteral("USER_NAME"), QStringLiteral("2022020004")},
                                                                      {QStringLiteral("USER_PASSWORD"), kPassword}});
    QCOMPARE(appOf(signedIn, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
    const QVariantMap other = call(QStringLiteral("queryApps"), {}, QStringLiteral("u2022020005"));
    // These two values are the sample's, PUB_jwtz on the home page and PUB_card at place 4. They
    // show that the change was not written to the shared sample.
    QCOMPARE(appOf(other, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("1"));
    QCOMPARE(appOf(other, QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(), QStringLiteral("4"));
}

void TestCampusSimPublic::homeAppsRefuse_data()
{
    // The column is a QVariant because some rows send something other than a list. The rows wrap
    // their values in QVariant(...) explicitly, since QtTest checks a value's type against its
    // column.
    QTest::addColumn<QVariant>("apps");
    // The first entry is a good one on purpose. If the server took entries one by one until it met
    // the bad one, PUB_card would end at 1001; the test expects it still at 4.
    QTest::newRow("an unknown app") << QVariant(QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("1")),
                                                             homeEntry(QStringLiteral("PUB_none"), QStringLiteral("1002"), QStringLiteral("1"))});
    QTest::newRow("another flag") << QVariant(QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("yes"))});
    QTest::newRow("not a list") << QVariant(QStringLiteral("PUB_card"));
    QTest::newRow("an entry that is no object") << QVariant(QVariantList{QStringLiteral("PUB_card")});
}

void TestCampusSimPublic::homeAppsRefuse()
{
    QFETCH(QVariant, apps);
    // The four rows share this user, which works only because none of them may change anything: a
    // row that left a trace would make the following ones fail too.
    const QString user = QStringLiteral("u2022020006");
    QVERIFY(!succeeded(call(QStringLiteral("setHomeApps"), {{QStringLiteral("apps"), apps}}, user)));
    // Nothing of the list was kept.
    QCOMPARE(appOf(call(QStringLiteral("queryApps"), {}, user), QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(),
             QStringLiteral("4"));
    QVERIFY(!succeeded(call(QStringLiteral("setHomeApps"), {{QStringLiteral("apps"), QVariantList()}})));
}

void TestCampusSimPublic::sampleAccountsAndTheirUnreadMessages()
{
    const QString user = QStringLiteral("u2021030002");
    const QVariantList apps = call(QStringLiteral("queryApps"), {}, user).value(QStringLiteral("data")).toMap()
                                  .value(QStringLiteral("apps")).toList();
    QSet<QString> home;
    int subscribed = 0;
    // Only followed apps are counted, and home apps are collected from among them: 12 followed, 6
    // of these on the home page. The set of home IDs is then used to pick out the senders below.
    for (const QVariant &v : apps) {
        const QVariantMap app = v.toMap();
        if (app.value(QStringLiteral("subscribeStatus")).toString() != QLatin1String("1"))
            continue;
        ++subscribed;
        if (app.value(QStringLiteral("isHome")).toString() == QLatin1String("1"))
            home.insert(app.value(QStringLiteral("appId")).toString());
    }
    QCOMPARE(subscribed, 12);
    QCOMPARE(home.size(), 6);
    // Signed in, the user finds messages from two of the home apps at the check-in.
    QVERIFY(!signIn(QStringLiteral("2021030002")).isEmpty());
    // Kept outside the lambda so that senders add up over several check-ins: one found at the
    // first try and another at the third make two.
    QSet<QString> homeSenders;
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, user)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList()) {
            const QVariantMap content = record.toMap().value(QStringLiteral("content")).toMap();
            const QString sender = content.value(QStringLiteral("senderId")).toString();
            // Messages addressed to another receiver and those from accounts off the home page do
            // not count.
            if (content.value(QStringLiteral("receiverId")).toString() == user && home.contains(sender))
                homeSenders.insert(sender);
        }
        // The set only grows, so the test passes as soon as exactly two are in. If three came in
        // at one check-in, this would stay false until the time limit.
        return homeSenders.size() == 2;
    }());
}

void TestCampusSimPublic::followingAndTheHomeFlagPerUser()
{
    const QString user = QStringLiteral("u2021010008");
    const QString canteen = QStringLiteral("PUB_canteen"); // not followed in the sample
    // The starting point is checked first, so that the "1" found later can only come from the
    // subscribe call.
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, user), canteen).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("0"));
    // Only a followed app goes on the home page.
    QVERIFY(!succeeded(call(QStringLiteral("updateSingleAppHomeStatus"),
                            {{QStringLiteral("appId"), canteen}, {QStringLiteral("sort"), QStringLiteral("1007")},
                             {QStringLiteral("isHome"), QStringLiteral("1")}},
                            user)));
    const QVariantMap followed = call(QStringLiteral("subscribe"), following(canteen, user), user);
    QVERIFY(succeeded(followed));
    QCOMPARE(resultOf(followed), QStringLiteral("true"));
    // The same request that was refused above now succeeds; following the app is the only thing
    // that changed in between.
    QVERIFY(succeeded(call(QStringLiteral("updateSingleAppHomeStatus"),
                           {{QStringLiteral("appId"), canteen}, {QStringLiteral("sort"), QStringLiteral("1007")},
                            {QStringLiteral("isHome"), QStringLiteral("1")}},
                           user)));
    QVariantMap app = ownApp(call(QStringLiteral("queryApps"), {}, user), canteen);
    QCOMPARE(app.value(QStringLiteral("subscribeStatus")).toString(), QStringLiteral("1"));
    // Nothing asked for this flag: following an account also switches on receiving its messages.
    QCOMPARE(app.value(QStringLiteral("isReceive")).toString(), QStringLiteral("1"));
    QCOMPARE(app.value(QStringLiteral("isHome")).toString(), QStringLiteral("1"));
    QCOMPARE(app.value(QStringLiteral("userSort")).toString(), QStringLiteral("1007"));
    // Another user still sees the sample's.
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, QStringLiteral("u2021010009")), canteen)
                 .value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("0"));
    // Unfollowed, it is no home app either.
    QCOMPARE(resultOf(call(QStringLiteral("unsubscribe"), following(canteen, user), user)), QStringLiteral("true"));
    app = ownApp(call(QStringLiteral("queryApps"), {}, user), canteen);
    QCOMPARE(app.value(QStringLiteral("subscribeStatus")).toString(), QStringLiteral("0"));
    // The home flag was set to "1" above and no call set it back, so unsubscribe itself must clear
    // it.
    QCOMPARE(app.value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
}

void TestCampusSimPublic::accountRequestsRefuse_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("data");
    // Must be the user that accountRequestsRefuse() calls as. With another one here, the unknown
    // app and the wrong flag would be refused for naming somebody else, and these rows would no
    // longer test what their names say.
    const QString user = QStringLiteral("u2021010010");
    const QString other = QStringLiteral("u2021010008");
    QTest::newRow("subscribe for another user") << "subscribe" << following(QStringLiteral("PUB_canteen"), other);
    QTest::newRow("unsubscribe for another user") << "unsubscribe" << following(QStringLiteral("PUB_jwtz"), other);
    QTest::newRow("subscribe an unknown app") << "subscribe" << following(QStringLiteral("PUB_none"), user);
    // One map serves two rows. The row stores a copy, so the inserts after it do not reach back:
    // the first row has another user with a valid flag "0", the second the caller's own ID with
    // "off". Each has just one thing wrong.
    QVariantMap flag = following(QStringLiteral("PUB_jwtz"), other);
    flag.insert(QStringLiteral("flag"), QStringLiteral("0"));
    QTest::newRow("receive flag for another user") << "setMsgReceiveFlag" << flag;
    flag.insert(QStringLiteral("userId"), user);
    flag.insert(QStringLiteral("flag"), QStringLiteral("off"));
    QTest::newRow("another receive flag") << "setMsgReceiveFlag" << flag;
    QTest::newRow("history of an unknown app") << "queryAppHisMass" << QVariantMap{{QStringLiteral("publicId"), QStringLiteral("PUB_none")}};
}

void TestCampusSimPublic::accountRequestsRefuse()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, data);
    const QString user = QStringLiteral("u2021010010");
    // The whole reply is kept and compared after the refused call, so any changed field of any app
    // in it is noticed. This needs a reply that is the same for two equal calls.
    const QVariantMap before = call(QStringLiteral("queryApps"), {}, user);
    QVERIFY(!succeeded(call(command, data, user)));
    // Nothing changed for anyone, and no sign-in, no answer.
    QCOMPARE(call(QStringLiteral("queryApps"), {}, user), before);
    // The same data once more without a user. It must be refused as well, whatever the data names
    // as user.
    QVERIFY(!succeeded(call(command, data)));
}

void TestCampusSimPublic::testApplicationsAreFollowedByTheirTestUsersOnly()
{
    const QString underTest = QStringLiteral("PUB_xgzx"); // "debugUser": "2021010001"
    const QString stranger = QStringLiteral("u2021030004");
    QVERIFY(!succeeded(call(QStringLiteral("subscribe"), following(underTest, stranger), stranger)));
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, stranger), underTest).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("0"));
    // The tester's ID is the debugUser number with a "u" in front. The same subscribe call that
    // the stranger was refused goes through for this user.
    const QString tester = QStringLiteral("u2021010001");
    QCOMPARE(resultOf(call(QStringLiteral("subscribe"), following(underTest, tester), tester)), QStringLiteral("true"));
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, tester), underTest).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("1"));
}

void TestCampusSimPublic::switchedOffAccountsPushNoMassMessages()
{
    // The order matters: the receive flag is switched off before the sign-in, because the sign-in
    // sets off the pushes. The other way round, a message from PUB_jwtz could already be waiting.
    const QString user = QStringLiteral("u2021030005");
    QVariantMap flag = following(QStringLiteral("PUB_jwtz"), user);
    flag.insert(QStringLiteral("flag"), QStringLiteral("0"));
    const QVariantMap reply = call(QStringLiteral("setMsgReceiveFlag"), flag, user);
    QCOMPARE(resultOf(reply), QStringLiteral("true"));
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, user), QStringLiteral("PUB_jwtz")).value(QStringLiteral("isReceive")).toString(),
             QStringLiteral("0"));
    QVERIFY(!signIn(QStringLiteral("2021030005")).isEmpty());
    QSet<QString> senders;
    // A message from PUB_xyzn serves as the sign that the pushes have arrived. Without this wait
    // the check for PUB_jwtz would pass on an empty set and prove nothing. Senders add up over the
    // check-ins, as the set lives outside the lambda.
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, user)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList())
            senders.insert(record.toMap().value(QStringLiteral("content")).toMap().value(QStringLiteral("senderId")).toString());
        return senders.contains(QStringLiteral("PUB_xyzn"));
    }());
    QVERIFY(!senders.contains(QStringLiteral("PUB_jwtz")));
    // Checked once, without waiting, so the message from PUB_news must have come by the time the
    // one from PUB_xyzn has.
    QVERIFY(senders.contains(QStringLiteral("PUB_news")));
}

void TestCampusSimPublic::pastMassMessagesOfAnAccount()
{
    const QString user = QStringLiteral("u2021010010");
    const QVariantMap reply = call(QStringLiteral("queryAppHisMass"), {{QStringLiteral("publicId"), QStringLiteral("PUB_news")}}, user);
    QVERIFY(succeeded(reply));
    const QVariantList msgs = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("msgs")).toList();
    QVERIFY(msgs.size() >= 5);
    // Starts empty, and since no text sorts before an empty one, the first record passes.
    QString last;
    QSet<QString> kinds;
    for (const QVariant &v : msgs) {
        const QVariantMap record = v.toMap();
        const QVariantMap content = record.value(QStringLiteral("content")).toMap();
        QVERIFY(!record.value(QStringLiteral("id")).toString().isEmpty());
        QCOMPARE(content.value(QStringLiteral("senderId")).toString(), QStringLiteral("PUB_news"));
        QCOMPARE(content.value(QStringLiteral("receiverId")).toString(), user);
        // In push form, oldest first.
        const QString time = record.value(QStringLiteral("update_time")).toString();
        // The times are compared as text, which gives the order in time only while they are
        // written with the largest unit first and fixed widths. Equal times are allowed.
        QVERIFY(time >= last);
        last = time;
        kinds.insert(content.value(QStringLiteral("mediaType")).toString());
    }
    // The sets must be equal: a missing kind fails, and so does a fourth one. The extra
    // parentheses keep the commas in the braces from splitting the macro's arguments.
    QCOMPARE(kinds, (QSet<QString>{QStringLiteral("text"), QStringLiteral("news"), QStringLiteral("picture")}));
    // Their pictures and pages are served.
    for (const QVariant &v : msgs) {
        // fromData() gives a null image for bytes it cannot decode, so an error page sent in place
        // of the picture fails here, which a check for a non-empty answer would let through.
        const QVariantMap content = v.toMap().value(QStringLiteral("content")).toMap();
        if (content.value(QStringLiteral("mediaType")).toString() == QLatin1String("picture"))
            QVERIFY(!QImage::fromData(fetch(content.value(QStringLiteral("url")).toString())).isNull());
    }
}

// The class with Q_OBJECT is defined in this source file and not in a header, so the .moc file has
// to be included after it for its slots to be known.
QTEST_MAIN(TestCampusSimPublic)
#include "tst_campussim_public.moc"
