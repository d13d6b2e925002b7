// The local campus server as a process, with a real mosquitto broker: sign-in, the
// signed-in user's queries, the profile commands of the "me" tab, the user's QR code, the
// forced reload and feedback, and the sample's relation lists.

#include "CampusSimFixture.h"

// Starts one broker and one server for the whole class and drives them with call(), reading the
// answer from the reply's head and data members. The slots share that server, so what one test
// changes stays changed for the tests declared after it. The tests that change a profile or a head
// image therefore use accounts that no other test here relies on. Accounts appear in two forms:
// signIn() and loginCheck take the bare number, while the other commands take it with a u in
// front. Each slot ending in _data supplies the rows for the slot of the same name.
class TestCampusSimAccounts : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    // Qt Test runs this before the first test function and skips the test functions if a check
    // fails in it.
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase() { stopBrokerAndSim(); }
    void loginCheck_data();
    void loginCheck();
    void checkInWithLostSignIn();
    void queries_data();
    void queries();
    void profileChangesLastUntilTheNextSignIn();
    void profileCommandsRefuse_data();
    void profileCommandsRefuse();
    void headImageIsRegisteredOnlyForAnUploadedFile();
    void ownQrCodeIsServedAsAPicture();
    void forcedReloadAndFeedback();
    void relationListsOfTheSampleAccounts_data();
    void relationListsOfTheSampleAccounts();
    void instructorsStudentsByGradeMajorAndClass();
};

// The type column steers loginCheck(). A letter is the account type that must come back, and an
// empty string marks a row whose sign-in must be refused.
void TestCampusSimAccounts::loginCheck_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("type");

    QTest::newRow("staff") << "20100006" << kPassword << "T";
    QTest::newRow("student") << "2021010001" << kPassword << "S";
    // The server has to drop the blanks itself, as loginCheck() sends the number just as it stands
    // here and expects the account u2021010001.
    QTest::newRow("number typed with blanks") << " 2021010001 " << kPassword << "S";
    // The same number signs in with kPassword in the first row, so the password alone is the
    // reason for this refusal.
    QTest::newRow("wrong password") << "20100006" << "123456" << QString();
    QTest::newRow("unknown number") << "99999999" << kPassword << QString();
}

// Checks a refusal by its text. An accepted sign-in is checked in two parts: the account's own
// data, then the directory, apps and dictionary that come along in the same reply.
void TestCampusSimAccounts::loginCheck()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, type);

    // Version 0 asks for the directory from the start, which is why txl.updates can be expected to
    // hold rows below. The device token is the literal text (null), not a missing value. No user
    // is passed to call(), because this command is the one that signs a user in.
    const QVariantMap reply = call(QStringLiteral("loginCheck"),
                                   {{QStringLiteral("USER_NAME"), number},
                                    {QStringLiteral("USER_PASSWORD"), password},
                                    {QStringLiteral("AddressBookVersion"), QStringLiteral("0")},
                                    {QStringLiteral("device_token"), QStringLiteral("(null)")},
                                    {QStringLiteral("isreports"), QStringLiteral("true")}});
    const QVariantMap head = reply.value(QStringLiteral("head")).toMap();
    if (type.isEmpty()) {
        // A missing success member counts as a refusal as well. The comparison of the text after
        // it keeps an empty reply from passing.
        QVERIFY(head.value(QStringLiteral("success")).toString() != QLatin1String("true"));
        // A wrong password and an unknown number must give the same text, so the answer does not
        // tell which of the two was wrong.
        QCOMPARE(head.value(QStringLiteral("desc")).toString(), QStringLiteral("用户名或密码错误，请重新输入！"));
        return;
    }
    QCOMPARE(head.value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    const QVariantMap info = data.value(QStringLiteral("userinfo")).toMap();
    // For the row typed with blanks, " 2021010001 " becomes u2021010001.
    const QString userId = QLatin1Char('u') + number.trimmed();
    QCOMPARE(info.value(QStringLiteral("userId")).toString(), userId);
    // Can be compared with kPassword directly, since the rows with another password have returned
    // above.
    QCOMPARE(info.value(QStringLiteral("pwd")).toString(), kPassword);
    QCOMPARE(info.value(QStringLiteral("type")).toString(), type);
    QCOMPARE(info.value(QStringLiteral("realUserId")).toString(), number.trimmed());
    QVERIFY(!info.value(QStringLiteral("refId")).toString().isEmpty());
    QVERIFY(!info.value(QStringLiteral("userName")).toString().isEmpty());

    const QVariantMap txl = data.value(QStringLiteral("txl")).toMap();
    QCOMPARE(txl.value(QStringLiteral("version")).toString(), QStringLiteral("1"));
    // Gathered into a set because only the presence of certain keys matters; the order of the rows
    // and further rows are left open.
    QSet<QString> keys;
    for (const QVariant &row : txl.value(QStringLiteral("updates")).toList())
        keys.insert(row.toMap().value(QStringLiteral("PK_ID")).toString());
    QVERIFY(keys.contains(QStringLiteral("xyu_cs")));
    QVERIFY(keys.contains(userId + QStringLiteral("_u10000_Friend"))); // the echo account is everybody's friend
    QVERIFY(!data.value(QStringLiteral("apps")).toList().isEmpty());
    QSet<QString> dictTypes;
    for (const QVariant &entry : data.value(QStringLiteral("dict")).toList())
        dictTypes.insert(entry.toMap().value(QStringLiteral("dicttypeId")).toString());
    // The whole set is compared, so a further dictionary type fails just like a missing one, while
    // several entries of one type count once.
    QCOMPARE(dictTypes, (QSet<QString>{QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}));
}

// A check-in with a wrong password is still answered with success true, unlike the commands in
// profileCommandsRefuse(). The lost sign-in shows in data, which must come without a result
// member.
void TestCampusSimAccounts::checkInWithLostSignIn()
{
    const QVariantMap reply = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                                   QStringLiteral("u20100006"), QStringLiteral("not-the-password"));
    QCOMPARE(reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    QVERIFY(!reply.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));
}

// The path is walked from the reply's data, so weather.temp means data, then weather, then temp.
// Rows that end in a list leave the expected value empty, because a list has no string form to
// compare.
void TestCampusSimAccounts::queries_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("path"); // "member.member" that must hold a non-empty value
    QTest::addColumn<QString>("expected"); // its value, when it matters

    QTest::newRow("weather of the default city")
        << "queryWeather" << QVariantMap{{QStringLiteral("cityName"), QStringLiteral("长沙")}} << "weather.temp" << "29";
    QTest::newRow("weather carries the city")
        << "queryWeather" << QVariantMap{{QStringLiteral("cityName"), QStringLiteral("长沙")}} << "weather.city" << "长沙";
    QTest::newRow("word list version") << "queryKewordsList" << QVariantMap() << "keywordMaxVersion" << "1";
    QTest::newRow("word list") << "queryKewordsList" << QVariantMap() << "list" << QString();
    QTest::newRow("apps") << "queryApps" << QVariantMap{{QStringLiteral("1"), QStringLiteral("1")}} << "apps" << QString();
    QTest::newRow("app categories") << "queryApps" << QVariantMap{{QStringLiteral("1"), QStringLiteral("1")}} << "dict" << QString();
    QTest::newRow("directory from scratch")
        << "refreshAdBook" << QVariantMap{{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}} << "txl.updates" << QString();
    QTest::newRow("confirm device token")
        << "confirmMsg" << QVariantMap{{QStringLiteral("deviceToken"), QStringLiteral("abc")}} << "result" << "1";
    // Later tests send commands for this same account and expect success, so signing out must not
    // lock it out.
    QTest::newRow("sign out") << "loginOut" << QVariantMap() << "result" << "1";
}

void TestCampusSimAccounts::queries()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, params);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    const QVariantMap reply = call(command, params, QStringLiteral("u2021030001"));
    QCOMPARE(reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    QVariant value = reply.value(QStringLiteral("data"));
    // toMap() gives an empty map for a value that is not one, so a member missing on the way ends
    // in an invalid value and fails the next check. For txl.updates the loop goes from data to txl
    // and then to the list.
    for (const QString &member : path.split(QLatin1Char('.')))
        value = value.toMap().value(member);
    // Both halves are needed: a list converts to an empty string, so the first half alone would
    // fail the rows that end in one.
    QVERIFY2(!value.toString().isEmpty() || !value.toList().isEmpty(), qPrintable(path));
    if (!expected.isEmpty())
        QCOMPARE(value.toString(), expected);
    // queryApps may send dictionary entries of type 6 only, where a sign-in brings 6, 7 and 8. The
    // loop would pass on an empty dict; the row with the path dict rules that out.
    if (command == QLatin1String("queryApps"))
        for (const QVariant &entry : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("dict")).toList())
            QCOMPARE(entry.toMap().value(QStringLiteral("dicttypeId")).toString(), QStringLiteral("6"));
}

// Sends the fields over several commands and reads them all back from one sign-in at the end. That
// also shows that a later command leaves the fields set by earlier ones alone.
void TestCampusSimAccounts::profileChangesLastUntilTheNextSignIn()
{
    const QString user = QStringLiteral("u2022020001");
    // An empty linkInfoState is accepted next to a name, while an unknown one such as 5 is refused
    // in profileCommandsRefuse().
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"),
        {{QStringLiteral("userName"), QStringLiteral("冯小雨")}, {QStringLiteral("linkInfoState"), QString()}}, user)));
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"),
        {{QStringLiteral("email"), QStringLiteral("fy@xyu.edu.cn")},
            {QStringLiteral("linkInfoState"), QStringLiteral("1")}},
        user)));
    // Moves linkInfoState from 1 to 2; the sign-in below must show 2, the last value sent.
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("phone"), QStringLiteral("13900000000")},
                                                              {QStringLiteral("linkInfoState"), QStringLiteral("2")}},
                           user)));
    QVERIFY(succeeded(
        call(QStringLiteral("updateUserInfo"), {{QStringLiteral("workStatus"), QStringLiteral("出差")}}, user)));
    // The tags must come back exactly as sent, with 803 before 801 and the comma at the end.
    QVERIFY(succeeded(
        call(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), QStringLiteral("803,801,")}}, user)));
    // An empty friendRange is a valid choice. Leaving the parameter out is not, and is refused in
    // profileCommandsRefuse().
    const QVariantMap saved
        = call(QStringLiteral("updateFriendConfig"), {{QStringLiteral("friendRange"), QString()}}, user);
    QVERIFY(succeeded(saved));
    QVERIFY(saved.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));

    // Read from a new sign-in and not from the replies above, which only tell that each command
    // was taken.
    const QVariantMap info = signIn(QStringLiteral("2022020001"));
    QCOMPARE(info.value(QStringLiteral("userName")).toString(), QStringLiteral("冯小雨"));
    QCOMPARE(info.value(QStringLiteral("email")).toString(), QStringLiteral("fy@xyu.edu.cn"));
    QCOMPARE(info.value(QStringLiteral("phone")).toString(), QStringLiteral("13900000000"));
    QCOMPARE(info.value(QStringLiteral("linkInfoState")).toString(), QStringLiteral("2"));
    QCOMPARE(info.value(QStringLiteral("workStatus")).toString(), QStringLiteral("出差"));
    QCOMPARE(info.value(QStringLiteral("userTags")).toString(), QStringLiteral("803,801,"));
    QCOMPARE(info.value(QStringLiteral("friendRange")).toString(), QString()); // nobody, as chosen
    // Another user's profile is untouched.
    QCOMPARE(signIn(QStringLiteral("2022020002")).value(QStringLiteral("friendRange")).toString(), QStringLiteral("1"));
}

// Rows with kPassword must be refused because of their parameters, and rows with the password
// "wrong" because of the sign-in.
void TestCampusSimAccounts::profileCommandsRefuse_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("password");

    // Two blanks and not an empty string, so a name made only of blanks has to count as empty.
    QTest::newRow("empty name") << "updateUserInfo" << QVariantMap{{QStringLiteral("userName"), QStringLiteral("  ")}}
                                << kPassword;
    // The phone comes along so that the bad visibility has to sink the whole command instead of
    // being skipped.
    QTest::newRow("unknown visibility") << "updateUserInfo"
                                        << QVariantMap{{QStringLiteral("phone"), QStringLiteral("1")},
                                               {QStringLiteral("linkInfoState"), QStringLiteral("5")}}
                                        << kPassword;
    QTest::newRow("unknown work state") << "updateUserInfo"
                                        << QVariantMap{{QStringLiteral("workStatus"), QStringLiteral("摸鱼")}}
                                        << kPassword;
    QTest::newRow("empty work state") << "updateUserInfo" << QVariantMap{{QStringLiteral("workStatus"), QString()}}
                                      << kPassword;
    // A field the command does not take is no change, so a command that holds nothing else must be
    // refused and not answered with an idle success.
    QTest::newRow("nothing to change") << "updateUserInfo"
                                       << QVariantMap{{QStringLiteral("nickName"), QStringLiteral("x")}} << kPassword;
    QTest::newRow("unknown friend range")
        << "updateFriendConfig" << QVariantMap{{QStringLiteral("friendRange"), QStringLiteral("X")}} << kPassword;
    QTest::newRow("no friend range") << "updateFriendConfig" << QVariantMap() << kPassword;
    // Only content of no length is refused. forcedReloadAndFeedback() sends a blank and a line
    // break and is accepted, so the content must not be trimmed before this check.
    QTest::newRow("empty feedback") << "submitFeedBack" << QVariantMap{{QStringLiteral("content"), QString()}}
                                    << kPassword;
    // The commands run as u2022020003, so this user_id names someone else. One's own id is
    // accepted in forcedReloadAndFeedback().
    QTest::newRow("another user's apps") << "queryApps"
                                         << QVariantMap{{QStringLiteral("user_id"), QStringLiteral("u20100006")}}
                                         << kPassword;
    QTest::newRow("no sign-in") << "updateUserInfo" << QVariantMap{{QStringLiteral("userName"), QStringLiteral("某人")}}
                                << "wrong";
    QTest::newRow("no sign-in for the QR code") << "getUserQrCode" << QVariantMap() << "wrong";
}

// Runs the rows under u2022020003, an account no other test here uses, so a change taken by
// mistake would not disturb them.
void TestCampusSimAccounts::profileCommandsRefuse()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, params);
    QFETCH(QString, password);
    const QVariantMap reply = call(command, params, QStringLiteral("u2022020003"), password);
    // A refusal has to be an answer of the server; an empty reply must not count as one.
    QVERIFY(!reply.isEmpty());
    QVERIFY(!succeeded(reply));
    // The reason has to be there, but its wording is left open.
    QVERIFY(!reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString().isEmpty());
}

// The order carries the test. The refused commands come first, so that the sign-in after them can
// show the default picture still in place, and the accepted one follows.
void TestCampusSimAccounts::headImageIsRegisteredOnlyForAnUploadedFile()
{
    const QString user = QStringLiteral("u2022020004");
    // The first part of the path chooses the folder. The server puts something of its own and an
    // underscore before the file name, so only the beginning and the end of the address can be
    // checked.
    const QString url = upload(QStringLiteral("HEAD_IMG/pic_5_u2022020004_iOS.png"), "jpeg bytes");
    QVERIFY2(url.startsWith(QStringLiteral("/HEAD_IMG/")), qPrintable(url));
    QVERIFY(url.endsWith(QStringLiteral("_pic_5_u2022020004_iOS.png")));
    QCOMPARE(fetch(url), QByteArray("jpeg bytes"));

    // Someone else's id, or a file the server never took, is refused.
    QVERIFY(!succeeded(call(QStringLiteral("updateHeadImg"),
        {{QStringLiteral("user_id"), QStringLiteral("u20100006")}, {QStringLiteral("headImg"), url}}, user)));
    // The id is the user's own here and the path lies in the right folder, so a well-formed
    // address is not enough: the file must have been uploaded.
    QVERIFY(!succeeded(call(QStringLiteral("updateHeadImg"),
        {{QStringLiteral("user_id"), user}, {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/none.png")}}, user)));
    QCOMPARE(signIn(QStringLiteral("2022020004")).value(QStringLiteral("headImg")).toString(),
        QStringLiteral("/head/u2022020004.png"));

    const QVariantMap accepted = call(
        QStringLiteral("updateHeadImg"), {{QStringLiteral("user_id"), user}, {QStringLiteral("headImg"), url}}, user);
    QVERIFY(succeeded(accepted));
    QVERIFY(accepted.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));
    // The sign-in must now carry the very address that the upload returned.
    QCOMPARE(signIn(QStringLiteral("2022020004")).value(QStringLiteral("headImg")).toString(), url);
}

// The address follows from the user id and can be compared whole. The picture is checked for its
// shape and at three pixels, without decoding it.
void TestCampusSimAccounts::ownQrCodeIsServedAsAPicture()
{
    const QVariantMap reply = call(QStringLiteral("getUserQrCode"), QVariantMap(), QStringLiteral("u2021030001"));
    QVERIFY(succeeded(reply));
    const QString src = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("qrCodeSrc")).toString();
    QCOMPARE(src, QStringLiteral("/qrcode/u2021030001.png"));
    QImage code;
    QVERIFY(code.loadFromData(fetch(src), "PNG"));
    QCOMPARE(code.width(), code.height());
    // A quiet zone of four modules (eight pixels each), then the finder pattern's dark corner.
    QCOMPARE(code.pixelColor(2, 2), QColor(Qt::white));
    // A module is 8 pixels wide, so the quiet zone ends at 4 * 8 = 32, and pixel 34 lies inside
    // the first dark module.
    QCOMPARE(code.pixelColor(4 * 8 + 2, 4 * 8 + 2), QColor(Qt::black));
    // The same spot mirrored to the top right. In a picture 232 pixels wide the code spans 32 to
    // 199, and 232 - 32 - 3 = 197 is the third pixel from its right edge.
    QCOMPARE(code.pixelColor(code.width() - 4 * 8 - 3, 4 * 8 + 2), QColor(Qt::black));
}

void TestCampusSimAccounts::forcedReloadAndFeedback()
{
    const QString user = QStringLiteral("u2021030001");
    // A client that already holds the newest version still gets every row.
    const QVariantMap reply = call(QStringLiteral("refreshAdBookForced"), QVariantMap(), user);
    QVERIFY(succeeded(reply));
    const QVariantMap txl = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap();
    QCOMPARE(txl.value(QStringLiteral("version")).toString(), QStringLiteral("1"));
    // The lower bound tells a whole load from a few changed rows, and leaves room for the sample
    // to grow.
    QVERIFY(txl.value(QStringLiteral("updates")).toList().size() > 40);

    const QVariantMap feedback
        = call(QStringLiteral("submitFeedBack"), {{QStringLiteral("content"), QStringLiteral(" \n")}}, user);
    QVERIFY(succeeded(feedback));
    const QVariantMap apps = call(QStringLiteral("queryApps"), {{QStringLiteral("user_id"), user}}, user);
    QVERIFY(succeeded(apps));
    QVERIFY(!apps.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList().isEmpty());
}

void TestCampusSimAccounts::relationListsOfTheSampleAccounts_data()
{
    QTest::addColumn<QString>("userId");
    QTest::newRow("teacher") << "u20080005";
    QTest::newRow("student") << "u2021010001";
}

// Counts the user's relation rows by their REF_ID, and the groups and chats over the whole
// directory. The teacher and the student are held to the same minimums.
void TestCampusSimAccounts::relationListsOfTheSampleAccounts()
{
    QFETCH(QString, userId);
    QHash<QString, int> members;
    int groups = 0, chats = 0;
    for (const QVariant &v : directoryRows(userId, QString())) {
        const QVariantMap row = v.toMap();
        const QString pk = row.value(QStringLiteral("PK_ID")).toString();
        // A relation row's key is the owner's id, an underscore and the rest, as in
        // u2021010001_u10000_Friend. The underscore keeps a longer id with the same beginning from
        // matching. Rows of TYPE O are left out, as they must not count as members.
        if (pk.startsWith(userId + QLatin1Char('_')) && row.value(QStringLiteral("TYPE")).toString() != QLatin1String("O"))
            ++members[row.value(QStringLiteral("REF_ID")).toString()];
        // The comparison adds 1 or 0. It looks at every row, not just those with the user's
        // prefix.
        groups += row.value(QStringLiteral("ORG_TYPE")).toString() == QLatin1String("Group");
        chats += row.value(QStringLiteral("ORG_TYPE")).toString() == QLatin1String("Chat");
    }
    // value() gives 0 for a relation that never came up, so a missing list fails here, and the
    // message names it.
    for (const char *relation : {"Friend", "Classmate", "Workmate", "Roommate", "Teacher", "Instructor",
                                 "ClassStudent", "InstruStudent"})
        QVERIFY2(members.value(QLatin1String(relation)) > 0, relation);
    QVERIFY(groups >= 2);
    QVERIFY(chats >= 2);
}

// Sets reduce the many student rows to their distinct values, and comparing them whole fails on a
// class too many as well as on one missing.
void TestCampusSimAccounts::instructorsStudentsByGradeMajorAndClass()
{
    // 刘洋 counsels three classes of two grades and two majors; one class name holds a quote.
    QSet<QString> grades, majors, classes;
    for (const QVariant &v : directoryRows(QStringLiteral("u20080005"), QStringLiteral("0"))) {
        const QVariantMap row = v.toMap();
        // The directory also holds groups, chats and other relations, whose fields would get into
        // the sets.
        if (row.value(QStringLiteral("REF_ID")).toString() != QLatin1String("InstruStudent"))
            continue;
        grades.insert(row.value(QStringLiteral("NJ")).toString());
        majors.insert(row.value(QStringLiteral("PROF_NAME")).toString());
        classes.insert(row.value(QStringLiteral("CLASS_NAME")).toString());
    }
    QCOMPARE(grades, (QSet<QString>{QStringLiteral("2021"), QStringLiteral("2022")}));
    QCOMPARE(majors, (QSet<QString>{QStringLiteral("计算机科学与技术"), QStringLiteral("软件工程")}));
    // The quote in the last name must arrive as it is, neither doubled nor escaped.
    QCOMPARE(classes, (QSet<QString>{QStringLiteral("计算机2101班"), QStringLiteral("软件2201班"),
                                     QStringLiteral("软件2202'卓越班")}));
}

// The class is declared in this .cpp file, so the moc output must be included after it; without
// that the meta-object is missing at link time.
QTEST_MAIN(TestCampusSimAccounts)
#include "tst_campussim_accounts.moc"
