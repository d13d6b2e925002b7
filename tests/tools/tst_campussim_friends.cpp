// The local campus server as a process, with a real mosquitto broker: scanning the
// server's QR codes, looking up strangers, finding people, face-to-face codes, friend
// requests and their answers, and who sees a person's phone and e-mail.

#include "CampusSimFixture.h"

// Sends commands as several accounts and checks each effect from the outside: in the replies, in
// the directory rows of the people concerned, and in the messages waiting for them. A friendship
// shows as two rows, one in each directory, keyed by owner, friend and the word Friend. Most
// refusals are failed commands, but scans and face-to-face codes report theirs inside a data
// member. The tests share one server, so those that make friends or use up tries do so with
// different accounts.
class TestCampusSimFriends : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase() { stopBrokerAndSim(); }
    void strangersAndAccountsAreLookedUp();
    void scannedTicketsAreCarriedOut();
    void findUser_data();
    void findUser();
    void faceToFaceCodesMakeFriends();
    void faceToFaceWrongCodesAreLimited();
    void friendRequestsAnsweredAndEnded();
    void linkInfoFollowsTheChoice();
    void sampleRequestsAndTheirAnswers();
};

// Looks up a person and an app by id, each followed by an id that does not exist. The latter must
// be a failed command, not a success with an empty record.
void TestCampusSimFriends::strangersAndAccountsAreLookedUp()
{
    const QString user = QStringLiteral("u2021010001");
    const QVariantMap found = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), QStringLiteral("u20199901")}}, user);
    QVERIFY(succeeded(found));
    const QVariantMap person = found.value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
    QCOMPARE(person.value(QStringLiteral("userId")).toString(), QStringLiteral("u20199901"));
    QCOMPARE(person.value(QStringLiteral("userName")).toString(), QStringLiteral("欧阳修远"));
    QCOMPARE(person.value(QStringLiteral("dept")).toString(), QStringLiteral("文学院"));
    // contains() accepts an empty value, so a member must be present even for a person it does not
    // apply to.
    for (const char *key : {"type", "sex", "headImg", "qp", "nj", "className", "profName", "friendRange"})
        QVERIFY2(person.contains(QLatin1String(key)), key);
    QVERIFY(!succeeded(call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), QStringLiteral("u0")}}, user)));

    const QVariantMap app = call(QStringLiteral("getAppById"), {{QStringLiteral("appId"), QStringLiteral("PUB_xyzn")}}, user)
                                .value(QStringLiteral("data")).toMap().value(QStringLiteral("app")).toMap();
    QCOMPARE(app.value(QStringLiteral("appName")).toString(), QStringLiteral("校园指南"));
    QCOMPARE(app.value(QStringLiteral("disableChat")).toString(), QStringLiteral("1"));
    QVERIFY(!succeeded(call(QStringLiteral("getAppById"), {{QStringLiteral("appId"), QStringLiteral("PUB_none")}}, user)));
}

// One account scans all the tickets, and each step builds on the one before. A first scan carries
// something out and names it in the event; a second scan of the same ticket answers success
// without naming it again.
void TestCampusSimFriends::scannedTicketsAreCarriedOut()
{
    const auto dataOf = [](const QVariantMap &reply) { return reply.value(QStringLiteral("data")).toMap(); };
    // The outcome is in data.event and not in the head: the command itself succeeds even for a
    // ticket nobody knows, as shown at the end of this test.
    const auto eventOf = [&dataOf](const QVariantMap &reply) {
        return dataOf(reply).value(QStringLiteral("event")).toString();
    };
    const QString scanner = QStringLiteral("u2023040006");

    // A group's own QR code, read off its picture, joins the group.
    QVERIFY(!succeeded(call(QStringLiteral("getJoinGrpQrCode"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1001")}},
                            scanner)));
    // The scanner, not yet in the group, was just refused this code, while u20100006 is given it.
    const QVariantMap code = call(QStringLiteral("getJoinGrpQrCode"),
                                  {{QStringLiteral("groupId"), QStringLiteral("usergrp_1001")}}, QStringLiteral("u20100006"));
    QVERIFY(succeeded(code));
    QImage picture;
    QVERIFY(picture.loadFromData(fetch(dataOf(code).value(QStringLiteral("qrCodeSrc")).toString()), "PNG"));
    // A real decoder reads the picture, so a code that is drawn but cannot be scanned fails. The
    // same scanner object reads the app's code later.
    ZBarImageScanner zbar;
    const QList<ZBarSymbol> symbols = zbar.scanImage(picture);
    QCOMPARE(symbols.size(), 1);
    // A ticket is a kind, a colon and an id. The text read from the picture is passed on to the
    // scan unchanged.
    QCOMPARE(symbols.first().data, QStringLiteral("XYU-GROUP:usergrp_1001"));
    QVariantMap joined = scanAs(scanner, symbols.first().data);
    QCOMPARE(eventOf(joined), QStringLiteral("joinGroup"));
    QCOMPARE(dataOf(joined).value(QStringLiteral("detail")).toString(), QStringLiteral("已加入群组星园摄影协会"));
    // The event only says that the group was joined; the row in the scanner's directory shows it.
    QVERIFY(!rowWithKey(directoryRows(scanner), QStringLiteral("usergrp_1001")).isEmpty());
    QCOMPARE(eventOf(scanAs(scanner, symbols.first().data)), QStringLiteral("success"));

    // A user's code makes friends, once.
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:u2021030003"))), QStringLiteral("becomeFriend"));
    QVERIFY(!rowWithKey(directoryRows(scanner), QStringLiteral("u2023040006_u2021030003_Friend")).isEmpty());
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:u2021030003"))), QStringLiteral("success"));
    // Scanning one's own code fails instead of making a user their own friend.
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:") + scanner)), QStringLiteral("failed"));

    // An app's code, served by the server, subscribes the app for this user only.
    QImage appCode;
    QVERIFY(appCode.loadFromData(fetch(QStringLiteral("/qrcode/PUB_canteen.png")), "PNG"));
    // value(0) gives a default symbol when nothing was read, so an unreadable picture fails the
    // comparison instead of reaching past the end of the list.
    QCOMPARE(zbar.scanImage(appCode).value(0).data, QStringLiteral("XYU-APP:PUB_canteen"));
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-APP:PUB_canteen"))), QStringLiteral("subscribeApp"));
    // Reads the status from the given user's own app list. An empty string means the app is not
    // listed, which matches neither 0 nor 1.
    const auto canteenStatus = [this](const QString &user) {
        const QVariantList apps = call(QStringLiteral("queryApps"), {{QStringLiteral("1"), QStringLiteral("1")}}, user)
                                      .value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList();
        for (const QVariant &a : apps)
            if (a.toMap().value(QStringLiteral("appId")) == QStringLiteral("PUB_canteen"))
                return a.toMap().value(QStringLiteral("subscribeStatus")).toString();
        return QString();
    };
    QCOMPARE(canteenStatus(scanner), QStringLiteral("1"));
    QCOMPARE(canteenStatus(QStringLiteral("u2023040005")), QStringLiteral("0"));
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-APP:PUB_canteen"))), QStringLiteral("success"));

    // Anything else fails with a word; scanning for someone else is refused.
    const QVariantMap unknown = scanAs(scanner, QStringLiteral("https://example.invalid/join"));
    QVERIFY(succeeded(unknown));
    QCOMPARE(eventOf(unknown), QStringLiteral("failed"));
    QVERIFY(!dataOf(unknown).value(QStringLiteral("detail")).toString().isEmpty());
    // The sender named here is not the account that sends the command. Unlike an unknown ticket,
    // this fails the command itself.
    QVERIFY(!succeeded(call(QStringLiteral("scan"),
        {{QStringLiteral("ticket"), QStringLiteral("XYU-USER:u20010001")}, {QStringLiteral("senderId"), QStringLiteral("u20010001")}},
        scanner)));
}

// Numbers must match whole and names may match in part: 2008000 is the beginning of 20080005 and
// finds nobody, while 林 finds 林晓.
void TestCampusSimFriends::findUser_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("staff number") << "20080005" << QStringList{"u20080005"};
    QTest::newRow("student number") << "2021010001" << QStringList{"u2021010001"};
    QTest::newRow("part of a number") << "2008000" << QStringList();
    QTest::newRow("part of a name") << "林" << QStringList{"u2021010001"};
    QTest::newRow("whole name") << "刘洋" << QStringList{"u20080005"};
    QTest::newRow("a quote is a character") << "林'" << QStringList();
    // Taken as a wildcard, the percent sign would match every name, so an empty result shows that
    // it is compared as text.
    QTest::newRow("a percent sign is a character") << "%" << QStringList();
    // Every name contains the empty string, so an empty keyword needs to be treated apart to find
    // nobody.
    QTest::newRow("empty") << "" << QStringList();
}

// Compares the ids found with the row's list, looks at one person's record in full, and repeats
// each search without a user.
void TestCampusSimFriends::findUser()
{
    QFETCH(QString, keyword);
    QFETCH(QStringList, ids);
    const QVariantMap reply = call(QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}},
                                   QStringLiteral("u2022020001"));
    QVERIFY(succeeded(reply));
    QStringList found;
    for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("users")).toList())
        found.append(v.toMap().value(QStringLiteral("userId")).toString());
    QCOMPARE(found, ids);
    if (keyword == QLatin1String("2021010001")) {
        const QVariantMap person = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("users")).toList()
                                       .first().toMap();
        QCOMPARE(person.value(QStringLiteral("userName")).toString(), QStringLiteral("林晓"));
        QCOMPARE(person.value(QStringLiteral("type")).toString(), QStringLiteral("S"));
        QCOMPARE(person.value(QStringLiteral("dept")).toString(), QStringLiteral("计算机学院"));
        QCOMPARE(person.value(QStringLiteral("profName")).toString(), QStringLiteral("计算机科学与技术"));
        QVERIFY(!person.value(QStringLiteral("headImg")).toString().isEmpty());
        // A search result leaves out phone and e-mail. queryUserInfo hands them out, depending on
        // the person's choice; see linkInfoFollowsTheChoice().
        QVERIFY(!person.contains(QStringLiteral("phone")));
        QVERIFY(!person.contains(QStringLiteral("email")));
    }
    // No user is passed to call() this time, so the search must be refused whatever the keyword
    // is, even one that finds nobody.
    QVERIFY(!succeeded(call(QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}})));
}

// One user shows a code and the other types it in. The outcome is read from resultInfo, from both
// directories and from the messages that both sides receive.
void TestCampusSimFriends::faceToFaceCodesMakeFriends()
{
    const QString shower = QStringLiteral("u2023040003");
    const QString typer = QStringLiteral("u2021030006");
    auto showerBox = inbox(shower);
    auto typerBox = inbox(typer);
    QVERIFY(showerBox && typerBox);
    // Both inboxes must be subscribed before the friendship is made, or the messages about it
    // could go out with no one listening.
    QTRY_VERIFY(showerBox->subscribed() && typerBox->subscribed());
    const auto info = [](const QVariantMap &reply) {
        return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("resultInfo")).toString();
    };

    // The first code is fetched only to be replaced by the second.
    const QVariantMap first = call(QStringLiteral("createFriendNumber"), {}, shower);
    const QString oldCode = first.value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    const QVariantMap created = call(QStringLiteral("createFriendNumber"), {}, shower);
    QVERIFY(succeeded(created));
    const QString code = created.value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    // The code is kept as text, since one such as 000123 would lose its zeros as a number.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());

    // Only the newest code of a user counts; one's own code makes no friend.
    if (oldCode != code)
        QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), oldCode}}, typer)),
                 QStringLiteral("验证码错误或已过期"));
    // Trying one's own code must not use it up, as the other user succeeds with the same code
    // next.
    QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, shower)),
             QStringLiteral("不能添加自己为好友"));

    const QVariantMap made = call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, typer);
    QVERIFY(succeeded(made));
    QCOMPARE(info(made), QStringLiteral("已添加程诗为好友"));
    QVERIFY(!rowWithKey(directoryRows(typer), QStringLiteral("%1_%2_Friend").arg(typer, shower)).isEmpty());
    QVERIFY(!rowWithKey(directoryRows(shower), QStringLiteral("%1_%2_Friend").arg(shower, typer)).isEmpty());
    // Both hear of it.
    const auto becameFriend = [](const QVariantList &records, const QString &other) {
        // A record counts only if the business, the other person's id and the message type all
        // fit; other records in the inbox are passed over.
        for (const QVariant &r : records) {
            const QVariantMap c = r.toMap().value(QStringLiteral("content")).toMap();
            if (c.value(QStringLiteral("businessId")) == QStringLiteral("becomeFriend")
                && c.value(QStringLiteral("detail")) == other && c.value(QStringLiteral("messageType")) == QStringLiteral("cmd"))
                return true;
        }
        return false;
    };
    // Polled, because the messages arrive through the broker and not with the reply to the
    // command.
    QTRY_VERIFY(becameFriend(showerBox->records(), typer));
    QTRY_VERIFY(becameFriend(typerBox->records(), shower));
    // The code is still recognised after it was used: the answer speaks of the existing friendship
    // and not of a wrong or expired code.
    QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, typer)),
             QStringLiteral("你和程诗已经是好友"));
}

// Uses up the tries of one account, which no other test here uses, so the limit cannot get in
// their way.
void TestCampusSimFriends::faceToFaceWrongCodesAreLimited()
{
    const QString shower = QStringLiteral("u2023040005");
    const QString guesser = QStringLiteral("u2022020005");
    const QString code = call(QStringLiteral("createFriendNumber"), {}, shower)
                             .value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    // The server may draw any six digits, so the wrong code has to be chosen to differ: it is
    // 000001 only when the real one is 000000.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    const auto validate = [this, &guesser](const QString &number) {
        return call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), number}}, guesser)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("resultInfo")).toString();
    };
    // The empty number counts as the first wrong try. The loop adds four more, with i from 1 to 4,
    // so five have been made when the right code is sent.
    QCOMPARE(validate(QString()), QStringLiteral("验证码错误或已过期"));
    for (int i = 1; i < 5; ++i)
        QCOMPARE(validate(wrong), QStringLiteral("验证码错误或已过期"));
    // The sixth try is refused, the right code included.
    QCOMPARE(validate(code), QStringLiteral("验证码错误次数过多，请稍后再试"));
    // The right code was sent on the refused try, so the missing row shows that no friendship was
    // made behind the refusal.
    QVERIFY(rowWithKey(directoryRows(guesser), QStringLiteral("%1_%2_Friend").arg(guesser, shower)).isEmpty());
}

// Follows one friendship from request to end. The order matters: answering is tried before there
// is a request, asking again once the two are friends, and ending it twice.
void TestCampusSimFriends::friendRequestsAnsweredAndEnded()
{
    const QString asker = QStringLiteral("u2021030004");
    const QString receiver = QStringLiteral("u2021010005");
    const auto request = [this](const QString &from, const QString &to) {
        return call(QStringLiteral("sendFriendReq"),
                    {{QStringLiteral("receiverId"), to}, {QStringLiteral("validateMsg"), QStringLiteral("你好，我是蔡琪")}},
                    from);
    };
    // Reads the waiting messages from a check-in reply, so neither account needs an inbox open
    // when something is sent to it.
    const auto pendingOf = [this](const QString &userId) {
        return msgOf(call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, userId));
    };
    QVERIFY(!succeeded(request(asker, asker)));
    // A range of "1" names neither kind: nobody may ask.
    const QVariantMap closed = request(asker, QStringLiteral("u2022020002"));
    // The text is compared to make sure that the person's own setting is the reason for the
    // refusal.
    QCOMPARE(closed.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("对方暂未打开好友添加功能！"));
    // addFriend answers a request, so it must fail while there is none. This check has to stand
    // before the request is sent.
    QVERIFY(!succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));

    const QVariantMap sent = request(asker, receiver);
    QVERIFY(succeeded(sent));
    QCOMPARE(sent.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // The greeting arrives as the record's text, and the detail names the asker by id and name.
    const QVariantMap asked = recordOfBusiness(pendingOf(receiver), QStringLiteral("friendValidate"), asker);
    QCOMPARE(asked.value(QStringLiteral("messageType")).toString(), QStringLiteral("cmd"));
    QCOMPARE(asked.value(QStringLiteral("text")).toString(), QStringLiteral("你好，我是蔡琪"));
    QCOMPARE(detailOf(asked).value(QStringLiteral("userId")).toString(), asker);
    QCOMPARE(detailOf(asked).value(QStringLiteral("userName")).toString(), QStringLiteral("蔡琪"));

    // The version from before the friendship. Asked for the rows since then, both directories must
    // bring the new one.
    const QString before = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, receiver)
                               .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                               .value(QStringLiteral("version")).toString();
    QVERIFY(succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));
    // The first answer used up the request, so a second one finds nothing to accept.
    QVERIFY(!succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));
    QVERIFY(!rowWithKey(directoryRows(receiver, before), receiver + "_" + asker + "_Friend").isEmpty());
    QVERIFY(!rowWithKey(directoryRows(asker, before), asker + "_" + receiver + "_Friend").isEmpty());
    // The asker, who did not give the answer, learns of the new friend by id.
    QCOMPARE(recordOfBusiness(pendingOf(asker), QStringLiteral("becomeFriend"), QString())
                 .value(QStringLiteral("detail")).toString(), receiver);
    // Friends already: no second request.
    QVERIFY(!succeeded(request(asker, receiver)));

    // Ending it removes the rows on both sides, and tells the other.
    const QString friends = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, receiver)
                                .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                                .value(QStringLiteral("version")).toString();
    // The asker ends it here, with the version from before this step noted just above. A second
    // try must fail, as there is no friendship left to end.
    QVERIFY(succeeded(call(QStringLiteral("delFriend"), {{QStringLiteral("friend_id"), receiver}}, asker)));
    QVERIFY(!succeeded(call(QStringLiteral("delFriend"), {{QStringLiteral("friend_id"), receiver}}, asker)));
    // Runs the same checks for both directions, with each user once as the owner of the directory.
    for (const auto &[owner, former] : {std::pair{asker, receiver}, std::pair{receiver, asker}}) {
        const QVariantMap gone = rowWithKey(directoryRows(owner, friends), owner + "_" + former + "_Friend");
        // A client that already holds the row learns from the D that it has to drop it, so the
        // ended row must still be sent to one that asks from the earlier version.
        QCOMPARE(gone.value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
        // A whole load has no row to take out.
        QVERIFY(rowWithKey(directoryRows(owner, QStringLiteral("0")), owner + "_" + former + "_Friend").isEmpty());
    }
    // The one who did not end the friendship is told, and the detail names the one who did.
    QCOMPARE(recordOfBusiness(pendingOf(receiver), QStringLiteral("endFriendship"), QString())
                 .value(QStringLiteral("detail")).toString(), asker);
}

// Sets each state in turn as the person and looks at the same record as a friend, a group mate, a
// stranger and the person.
void TestCampusSimFriends::linkInfoFollowsTheChoice()
{
    // The first check needs an account that never chose a state, so no other test here may set
    // linkInfoState for it.
    const QString person = QStringLiteral("u2023040001");
    const QString friendOf = QStringLiteral("u2021010002"); // also in a group with the person
    const QString groupMate = QStringLiteral("u2023040003");
    const QString stranger = QStringLiteral("u2021030003");
    // True only if both members are there; a viewer who is given just one of them counts as not
    // seeing.
    const auto seen = [this, &person](const QString &viewer) {
        const QVariantMap user = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), person}}, viewer)
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
        return user.contains(QStringLiteral("phone")) && user.contains(QStringLiteral("email"));
    };
    // Never chosen: shown to all.
    QVERIFY(seen(stranger));
    // State 0 hides phone and e-mail from the three others, 1 shows them to the friend, and 2 and
    // 3 to the friend and the group mate. None of the four gives strangers back the view they had
    // before a choice was made.
    const struct { const char *state; bool friendSees, mateSees, strangerSees; } cases[] = {
        {"0", false, false, false}, {"1", true, false, false}, {"2", true, true, false}, {"3", true, true, false}};
    for (const auto &c : cases) {
        QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("linkInfoState"), QLatin1String(c.state)}},
                               person)));
        const QVariantMap user = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), person}}, stranger)
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
        // The chosen state itself is told even to a stranger, who is not given the phone or
        // e-mail.
        QCOMPARE(user.value(QStringLiteral("linkInfoState")).toString(), QLatin1String(c.state));
        QCOMPARE(seen(friendOf), c.friendSees);
        QCOMPARE(seen(groupMate), c.mateSees);
        QCOMPARE(seen(stranger), c.strangerSees);
        QVERIFY(seen(person)); // one's own
    }
}

// Signs in, waits until the sample's requests have come in, and then answers the application to
// join a group.
void TestCampusSimFriends::sampleRequestsAndTheirAnswers()
{
    const QString user = QStringLiteral("u2021010001");
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    QVariantList records;
    // Polls with new check-ins, as the messages need not be there right after the sign-in. records
    // is assigned inside the condition and afterwards holds the last reply, from which the checks
    // below read.
    QTRY_VERIFY(!recordOfBusiness(records = msgOf(call(QStringLiteral("checkIn"),
                                                       {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, user)),
                                  QStringLiteral("applyToJoinGrp"), QString())
                     .isEmpty());
    QCOMPARE(detailOf(recordOfBusiness(records, QStringLiteral("friendValidate"), QStringLiteral("u2021010005")))
                 .value(QStringLiteral("userName")).toString(), QStringLiteral("高雪"));
    // A second friend request must be in that same reply; nothing waits for it separately.
    QVERIFY(!recordOfBusiness(records, QStringLiteral("friendValidate"), QStringLiteral("u2021010007")).isEmpty());
    const QVariantMap application = detailOf(recordOfBusiness(records, QStringLiteral("applyToJoinGrp"), QString()));
    QCOMPARE(application.value(QStringLiteral("groupId")).toString(), QStringLiteral("orggrp_3002"));
    QCOMPARE(application.value(QStringLiteral("userId")).toString(), QStringLiteral("u2021010010"));

    // The same group and applicant that the application's detail carried.
    const QVariantMap approve{{QStringLiteral("groupId"), QStringLiteral("orggrp_3002")},
                              {QStringLiteral("memberId"), QStringLiteral("u2021010010")}};
    // Only the group's manager approves.
    QVERIFY(!succeeded(call(QStringLiteral("acceptJoinGrp"), approve, QStringLiteral("u2021010002"))));
    QVERIFY(succeeded(call(QStringLiteral("acceptJoinGrp"), approve, user)));
    // The application was used up by the first approval, so approving it again must fail.
    QVERIFY(!succeeded(call(QStringLiteral("acceptJoinGrp"), approve, user)));
    // The applicant's own directory now holds the group, which shows that the approval took
    // effect.
    QVERIFY(!rowWithKey(directoryRows(QStringLiteral("u2021010010"), QStringLiteral("0")), QStringLiteral("orggrp_3002")).isEmpty());
    // A group that is gone answers so.
    QCOMPARE(call(QStringLiteral("acceptJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_gone")},
                                                    {QStringLiteral("memberId"), QStringLiteral("u2021010010")}}, user)
                 .value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("群组不存在！"));
}

QTEST_MAIN(TestCampusSimFriends)
#include "tst_campussim_friends.moc"
