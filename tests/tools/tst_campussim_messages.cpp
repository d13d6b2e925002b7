// The local campus server as a process, with a real mosquitto broker: check-in with
// unacknowledged messages, relaying through push, the echo account, media, the
// sample's chats at sign-in and the history by page.

#include "CampusSimFixture.h"

// Drives the simulator through the calls of its clients and checks what comes back by three
// routes: the direct reply, the records pushed to a user's inbox, and the lists returned by
// check-in and history. Most slots send a message with the fixture's helpers, find it again by its
// text or id, and compare its content with what was sent. Qt Test runs the slots in declaration
// order against one broker and one simulator, so messages sent by an early slot are still there
// for later ones. Texts and account pairs are therefore chosen so that slots don't mistake each
// other's messages for their own.
class TestCampusSimMessages : public QObject, private CampusSimFixture
{
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test slot and cleanupTestCase once after the last,
    // so the processes and their state outlive the individual slots.
    void initTestCase() { startBrokerAndSim(); }
    void cleanupTestCase() { stopBrokerAndSim(); }
    void checkInHandsBackMessagesUntilReceipt();
    void sendMessageIsRelayedToTheReceiversTopic();
    void groupMessageReachesTheOtherMembers();
    void echoAccountAnswersWithTheSameText();
    void sendMessageOnlyInTheSignedInUsersName();
    void mediaIsRelayedAsSentAndEchoed_data();
    void mediaIsRelayedAsSentAndEchoed();
    void signInBringsTheSampleChats();
    void historyComesInPagesOfTwenty();
    void ownMessagesComeBackUnderTheirLocalId();
};

// The receiver opens no inbox here, so the message has to come through check-in. The same
// parameters are used for three check-ins: one finds the message, one shows that fetching it did
// not acknowledge it, and one follows the receipt.
void TestCampusSimMessages::checkInHandsBackMessagesUntilReceipt()
{
    const QString sender = QStringLiteral("u20080005");
    const QString receiver = QStringLiteral("u20100006");
    const QVariantMap sent = send(sender, {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                           {QStringLiteral("receiverId"), receiver},
                                           {QStringLiteral("text"), QStringLiteral("下午三点开会")}});
    QVERIFY(succeeded(sent));

    // The address book version sent here equals the keywordMaxVersion expected in the reply, "1",
    // so the txl updates must be empty. signInBringsTheSampleChats sends "0" instead and must get
    // rows.
    const QVariantMap params{{QStringLiteral("msgClientId"), QStringLiteral("tzm_") + receiver},
                             {QStringLiteral("AddressBookVersion"), QStringLiteral("1")},
                             {QStringLiteral("USER_PASSWORD"), kPassword},
                             {QStringLiteral("appVersion"), QStringLiteral("1.9996")}};
    QVariantMap data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    QVERIFY(data.contains(QStringLiteral("result")));
    QCOMPARE(data.value(QStringLiteral("keywordMaxVersion")).toString(), QStringLiteral("1"));
    QVERIFY(data.value(QStringLiteral("txl")).toMap().value(QStringLiteral("updates")).toList().isEmpty());
    // The server assigns the id, so the first lookup has to go by text. The later check-ins and
    // the receipt then use the id found here, and an empty one would make those checks
    // meaningless.
    const QVariantMap record = recordWithText(data.value(QStringLiteral("msg")).toList(), QStringLiteral("下午三点开会"));
    const QString id = record.value(QStringLiteral("id")).toString();
    QVERIFY(!id.isEmpty());
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("text")).toString(), QStringLiteral("下午三点开会"));
    QCOMPARE(content.value(QStringLiteral("senderId")).toString(), sender);

    // Unacknowledged, it comes again; after the receipt it is gone.
    data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    QVERIFY(!recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());
    // A receipt takes a list of ids under MSGS, so one call can name several messages. Here the
    // list holds just the one.
    const QVariantMap receipt = call(QStringLiteral("receipt"), {{QStringLiteral("MSGS"), QStringList{id}}}, receiver);
    QCOMPARE(receipt.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    // Without this check a failed reply with no msg list would look the same as a list from which
    // the message has gone, and the next line would pass for the wrong reason.
    QVERIFY(data.contains(QStringLiteral("msg")));
    QVERIFY(recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());
}

void TestCampusSimMessages::sendMessageIsRelayedToTheReceiversTopic()
{
    const QString receiver = QStringLiteral("u2021010002");
    auto box = inbox(receiver);
    QVERIFY(box);
    // The subscription has to be in place before the message is sent, since one published earlier
    // could pass this inbox by. QTRY_VERIFY keeps the event loop running while it waits, which
    // lets the connection make progress.
    QTRY_VERIFY(box->subscribed());

    const QVariantMap reply = send(QStringLiteral("u2021010001"), {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                                                   {QStringLiteral("receiverId"), receiver},
                                                                   {QStringLiteral("text"), QStringLiteral("明天图书馆见")}});
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    QCOMPARE(data.value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // The send time is a string of exactly 17 digits. The fixed width matters elsewhere in these
    // tests, where times are compared as strings: with equal lengths, text order and numeric order
    // agree.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{17}$")).match(data.value(QStringLiteral("sendTime")).toString()).hasMatch());

    // The push travels separately from the reply to the send, so it may not have arrived yet and
    // has to be waited for.
    QTRY_VERIFY(!recordWithText(box->records(), QStringLiteral("明天图书馆见")).isEmpty());
    const QVariantMap record = recordWithText(box->records(), QStringLiteral("明天图书馆见"));
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("messageType")).toString(), QStringLiteral("p2p"));
    QCOMPARE(content.value(QStringLiteral("senderId")).toString(), QStringLiteral("u2021010001"));
    QCOMPARE(content.value(QStringLiteral("receiverId")).toString(), receiver);
    QCOMPARE(content.value(QStringLiteral("text")).toString(), QStringLiteral("明天图书馆见"));
    // One time serves the reply, the relayed content and the record's update_time. Sender and
    // receiver thus place the message at the same point, and history paging, which uses
    // update_time as its cursor, agrees with both.
    QCOMPARE(content.value(QStringLiteral("sendTime")).toString(), data.value(QStringLiteral("sendTime")).toString());
    QCOMPARE(record.value(QStringLiteral("update_time")).toString(), data.value(QStringLiteral("sendTime")).toString());
    // Neither key may travel with a relayed message. mediaIsRelayedAsSentAndEchoed puts both into
    // its request explicitly and expects them to be dropped too.
    QVERIFY(!content.contains(QStringLiteral("isSucceed")));
    QVERIFY(!content.contains(QStringLiteral("waitSendId")));
}

// Follows one group message from both ends: a member must get it by push, while the sender's
// check-in must not list it. The id is read from the member's copy, and the sender's list is
// searched for that same id.
void TestCampusSimMessages::groupMessageReachesTheOtherMembers()
{
    const QString sender = QStringLiteral("u2021010001");
    auto member = inbox(QStringLiteral("u20080005"));
    QVERIFY(member);
    QTRY_VERIFY(member->subscribed());

    const QVariantMap reply = send(sender, {{QStringLiteral("messageType"), QStringLiteral("p2g")},
                                            {QStringLiteral("receiverId"), QStringLiteral("usergrp_2001")},
                                            {QStringLiteral("groupId"), QStringLiteral("usergrp_2001")},
                                            {QStringLiteral("text"), QStringLiteral("大家看一下需求文档")}});
    QVERIFY(succeeded(reply));
    QTRY_VERIFY(!recordWithText(member->records(), QStringLiteral("大家看一下需求文档")).isEmpty());
    const QVariantMap relayed = recordWithText(member->records(), QStringLiteral("大家看一下需求文档"));
    const QString id = relayed.value(QStringLiteral("id")).toString();
    const QVariantMap content = relayed.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_2001"));
    QCOMPARE(content.value(QStringLiteral("senderName")).toString(), QStringLiteral("林晓"));

    // The sender keeps its own copy and is not handed it again.
    const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}},
                                  sender).value(QStringLiteral("data")).toMap();
    QVERIFY(recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());

    // Outsiders cannot write to the group.
    const QVariantMap refused = send(QStringLiteral("u20110011"), {{QStringLiteral("messageType"), QStringLiteral("p2g")},
                                                                   {QStringLiteral("groupId"), QStringLiteral("usergrp_2001")},
                                                                   {QStringLiteral("text"), QStringLiteral("你好")}});
    QVERIFY(refused.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString() != QLatin1String("true"));
}

// The asking account is used by no other slot, so its inbox can be expected to hold exactly one
// record, the answer. If the question were pushed back to its author, the count or the senderId
// check would show it.
void TestCampusSimMessages::echoAccountAnswersWithTheSameText()
{
    const QString user = QStringLiteral("u2023040001");
    auto own = inbox(user);
    QVERIFY(own);
    QTRY_VERIFY(own->subscribed());

    const QVariantMap reply = send(user, {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                          {QStringLiteral("receiverId"), QStringLiteral("u10000")},
                                          {QStringLiteral("text"), QStringLiteral("你好，回声")}});
    QCOMPARE(reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    QTRY_COMPARE(own->records().size(), 1);
    const QVariantMap record = own->records().first().toMap();
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("senderId")).toString(), QStringLiteral("u10000"));
    QCOMPARE(content.value(QStringLiteral("receiverId")).toString(), user);
    QCOMPARE(content.value(QStringLiteral("messageType")).toString(), QStringLiteral("p2p"));
    QCOMPARE(content.value(QStringLiteral("mediaType")).toString(), QStringLiteral("text"));
    QCOMPARE(content.value(QStringLiteral("text")).toString(), QStringLiteral("你好，回声"));
    // The answer is sent after the question.
    QVERIFY(content.value(QStringLiteral("sendTime")).toString()
            > reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("sendTime")).toString());
}

// Tries two bad requests as the same user: one naming somebody else as sender and one naming
// nobody. A refusal in the reply is not enough, so the intended receiver also checks in to show
// that neither text was stored for delivery.
void TestCampusSimMessages::sendMessageOnlyInTheSignedInUsersName()
{
    const QString user = QStringLiteral("u2021010003");
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("receiverId"), QStringLiteral("u2021010004")},
                              {QStringLiteral("text"), QStringLiteral("冒名的话")}};
    // The forged sender goes into a copy, which leaves content without a senderId for the second
    // attempt.
    QVariantMap forged = content;
    forged.insert(QStringLiteral("senderId"), QStringLiteral("u2021010005"));
    QVERIFY(!succeeded(call(QStringLiteral("sendMessage"), forged, user)));
    QVERIFY(!succeeded(call(QStringLiteral("sendMessage"), content, user))); // no sender at all
    const QVariantList waiting = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}},
                                      QStringLiteral("u2021010004"))
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    QVERIFY(recordWithText(waiting, QStringLiteral("冒名的话")).isEmpty());
}

// Qt Test runs the test function once for each row added here. The picture has length "0" and the
// voice clip "4", so a server that filled in a fixed length would fail one of the rows.
void TestCampusSimMessages::mediaIsRelayedAsSentAndEchoed_data()
{
    QTest::addColumn<QString>("mediaType");
    QTest::addColumn<QString>("length");
    QTest::newRow("picture") << "picture" << "0";
    QTest::newRow("voice clip") << "audio" << "4";
}

// Uploads a file, sends its address as the message text to a peer and then to the echo account,
// and finally downloads it again. Both rows use the same two users, but the file names differ
// between them.
void TestCampusSimMessages::mediaIsRelayedAsSentAndEchoed()
{
    QFETCH(QString, mediaType);
    QFETCH(QString, length);
    const QString user = QStringLiteral("u2021010006");
    const QString peer = QStringLiteral("u2021010007");
    const auto own = inbox(user);
    const auto other = inbox(peer);
    QVERIFY(own && other);
    QTRY_VERIFY(own->subscribed() && other->subscribed());

    const QString filename = mediaType == QLatin1String("picture") ? QStringLiteral("pic_12_u2021010006_iOS.png")
                                                                    : QStringLiteral("audio_-7_iOS.aac");
    const QString address = upload(QStringLiteral("message/") + filename, "media bytes");
    QVERIFY(!address.isEmpty());
    // Built as a full map and passed to call directly, so that the test controls each field. It
    // includes a local file path, which must reach the peer unchanged, and the two keys isSucceed
    // and waitSendId, which must not reach it.
    QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                        {QStringLiteral("mediaType"), mediaType},
                        {QStringLiteral("senderId"), user},
                        {QStringLiteral("receiverId"), peer},
                        {QStringLiteral("text"), address},
                        {QStringLiteral("file"), QStringLiteral("/home/me/Documents/") + filename},
                        {QStringLiteral("filename"), filename},
                        {QStringLiteral("length"), length},
                        {QStringLiteral("isSucceed"), QStringLiteral("wait")},
                        {QStringLiteral("waitSendId"), QStringLiteral("local_media")}};
    const QVariantMap reply = call(QStringLiteral("sendMessage"), content, user);
    QCOMPARE(reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));

    // The receiver gets the upload's address and the file fields as they were sent.
    QTRY_VERIFY(!recordWithText(other->records(), address).isEmpty());
    const QVariantMap relayed = recordWithText(other->records(), address).value(QStringLiteral("content")).toMap();
    for (const char *key : {"mediaType", "file", "filename", "length"})
        QCOMPARE(relayed.value(QLatin1String(key)).toString(), content.value(QLatin1String(key)).toString());
    // The request has no url key. The server adds one for pictures, equal to the text, and a voice
    // clip must not get one, so presence is compared with the media type before the value is
    // checked.
    QCOMPARE(relayed.contains(QStringLiteral("url")), mediaType == QLatin1String("picture"));
    if (mediaType == QLatin1String("picture"))
        QCOMPARE(relayed.value(QStringLiteral("url")).toString(), address);
    QVERIFY(!relayed.contains(QStringLiteral("isSucceed")));
    QVERIFY(!relayed.contains(QStringLiteral("waitSendId")));

    // The echo account answers with the same address.
    content.insert(QStringLiteral("receiverId"), QStringLiteral("u10000"));
    QVERIFY(succeeded(call(QStringLiteral("sendMessage"), content, user)));
    QTRY_VERIFY(!recordWithText(own->records(), address).isEmpty());
    const QVariantMap echoed = recordWithText(own->records(), address).value(QStringLiteral("content")).toMap();
    QCOMPARE(echoed.value(QStringLiteral("senderId")).toString(), QStringLiteral("u10000"));
    QCOMPARE(echoed.value(QStringLiteral("mediaType")).toString(), mediaType);
    QCOMPARE(echoed.value(QStringLiteral("length")).toString(), length);
    if (mediaType == QLatin1String("picture"))
        QCOMPARE(echoed.value(QStringLiteral("url")).toString(), address);
    QCOMPARE(fetch(address), QByteArray("media bytes"));
}

// Signs in, polls check-in until the sample messages are there, and reduces each one to a short
// label so that the expected mix can be checked without depending on order.
void TestCampusSimMessages::signInBringsTheSampleChats()
{
    const QString user = QStringLiteral("u2021010001");
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    const QVariantMap params{{QStringLiteral("msgClientId"), QStringLiteral("tzm_") + user},
                             {QStringLiteral("AddressBookVersion"), QStringLiteral("0")},
                             {QStringLiteral("USER_PASSWORD"), kPassword},
                             {QStringLiteral("appVersion"), QStringLiteral("1.9996")}};
    QVariantList records;
    // The chats may still be arriving when sign-in returns, so check-in is repeated until at least
    // 7 messages are listed. Repeating it loses nothing, because messages stay listed until a
    // receipt. The assignment inside the condition leaves the latest list in records for the loop
    // below.
    QTRY_VERIFY((records = call(QStringLiteral("checkIn"), params, user)
                               .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList())
                    .size() >= 7);
    QStringList kinds;
    QString insCode;
    for (const QVariant &r : records) {
        const QVariantMap c = contentOf(r);
        const QString media = c.value(QStringLiteral("mediaType")).toString();
        // News is labelled by its number of articles and anything else by media type and sender. A
        // news message with three articles becomes "news3", and a link from PUB_jwtz becomes
        // "url:PUB_jwtz".
        if (media == QLatin1String("news"))
            kinds << QStringLiteral("news%1").arg(
                c.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList().size());
        else
            kinds << media + QLatin1Char(':') + c.value(QStringLiteral("senderId")).toString();
        if (media == QLatin1String("sign"))
            insCode = c.value(QStringLiteral("insCode")).toString();
        QCOMPARE(c.value(QStringLiteral("receiverId")).toString(), user);
    }
    for (const QString &kind : {QStringLiteral("news1"), QStringLiteral("news3"), QStringLiteral("url:PUB_jwtz"),
                                QStringLiteral("sign:PUB_jwtz"), QStringLiteral("text:u20199901"),
                                QStringLiteral("text:u2021010002")})
        QVERIFY2(kinds.contains(kind), qPrintable(kind + QStringLiteral(" missing from ") + kinds.join(',')));
    QVERIFY(!insCode.isEmpty());
    // The visitor is in nobody's directory.
    const QVariantList rows = call(QStringLiteral("checkIn"), params, user)
                                  .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                                  .value(QStringLiteral("updates")).toList();
    // An empty list would let the loop below pass without checking anything. The account it looks
    // for did send one of the chats above, so having written to a user does not put it in the
    // directory.
    QVERIFY(!rows.isEmpty());
    for (const QVariant &row : rows)
        QVERIFY(row.toMap().value(QStringLiteral("ID")).toString() != QLatin1String("u20199901"));
}

// Walks back through one conversation with update_time as the cursor. An empty timestamp asks for
// the newest page, and each later request passes the oldest time seen so far. With 46 messages the
// pages hold 27 to 46, then 7 to 26, then 1 to 6, then nothing, giving sizes 20, 20, 6 and 0.
void TestCampusSimMessages::historyComesInPagesOfTwenty()
{
    const QString user = QStringLiteral("u2021010001");
    const QString peer = QStringLiteral("u2021010002");
    QString timestamp;
    QList<int> pages;
    QStringList seen;
    // The fourth request should come back empty and end the loop. The limit of five stops a server
    // that keeps returning records, and the page count below then fails instead of the test
    // hanging.
    for (int page = 0; page < 5; ++page) {
        const QVariantMap reply = call(QStringLiteral("queryHisMessage"),
            {{QStringLiteral("receiverId"), peer}, {QStringLiteral("senderId"), user}, {QStringLiteral("timestamp"), timestamp}},
            user);
        QVERIFY(succeeded(reply));
        const QVariantList records = msgOf(reply);
        pages.append(int(records.size()));
        if (records.isEmpty())
            break;
        // Starts afresh for each page, because the order runs forwards within a page while the
        // pages themselves go backwards in time.
        QString previous;
        for (const QVariant &r : records) {
            const QString time = r.toMap().value(QStringLiteral("update_time")).toString();
            // The cursor is exclusive: a record with exactly that time belongs to the page already
            // read. Were it inclusive, the boundary message would appear twice.
            QVERIFY(timestamp.isEmpty() || time < timestamp);
            QVERIFY(previous <= time); // oldest first
            previous = time;
            seen.append(r.toMap().value(QStringLiteral("id")).toString());
            const QVariantMap c = contentOf(r);
            const QStringList pair{c.value(QStringLiteral("senderId")).toString(), c.value(QStringLiteral("receiverId")).toString()};
            // Either of the two may be the sender, so both directions are accepted, but a message
            // involving a third account is not.
            QVERIFY(pair.contains(user) && pair.contains(peer));
        }
        // Records come oldest first, so the first one bounds the next, older page. Taking the last
        // would fetch most of the same page again.
        timestamp = records.first().toMap().value(QStringLiteral("update_time")).toString();
    }
    // 45 sample lines (and what earlier tests sent between the two): two full pages,
    // the rest, then nothing.
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.mid(0, 2), (QList<int>{20, 20}));
    QVERIFY(pages.at(2) >= 5 && pages.at(2) < 20);
    QCOMPARE(pages.last(), 0);
    // removeDuplicates returns how many entries it removed, so zero means that no message id
    // turned up on two pages.
    QCOMPARE(seen.removeDuplicates(), 0);
    // Only one's own conversations, and a group's only to its members.
    QVERIFY(!succeeded(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), peer}, {QStringLiteral("senderId"), QStringLiteral("u2021010003")}, {QStringLiteral("timestamp"), QString()}},
        user)));
    QVERIFY(!succeeded(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")}, {QStringLiteral("senderId"), QStringLiteral("u2021010003")},
         {QStringLiteral("timestamp"), QString()}},
        QStringLiteral("u2021010003"))));
    QVERIFY(succeeded(send(user, {{QStringLiteral("messageType"), QStringLiteral("p2g")},
                                  {QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")},
                                  {QStringLiteral("groupId"), QStringLiteral("usergrp_1001")},
                                  {QStringLiteral("text"), QStringLiteral("周末外拍")}})));
    const QVariantList group = msgOf(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")}, {QStringLiteral("senderId"), QStringLiteral("u2021010002")},
         {QStringLiteral("timestamp"), QString()}},
        QStringLiteral("u2021010002")));
    // Another member sees exactly the message just posted. This relies on no earlier slot writing
    // to usergrp_1001, so a new test that posts there before this one would change the count.
    QCOMPARE(group.size(), 1);
    QCOMPARE(contentOf(group.first()).value(QStringLiteral("text")).toString(), QStringLiteral("周末外拍"));
}

// One message is read back from both sides. Its sender must find it under the id it had locally,
// and its receiver under an id made by the server.
void TestCampusSimMessages::ownMessagesComeBackUnderTheirLocalId()
{
    const QString from = QStringLiteral("u2022020001");
    const QString to = QStringLiteral("u2022020002");
    const QVariantMap sent = send(from, {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                         {QStringLiteral("receiverId"), to},
                                         {QStringLiteral("text"), QStringLiteral("作业交了吗")}});
    QVERIFY(succeeded(sent));
    // Asks for the newest page of a conversation as seen by user. Because pages are ordered oldest
    // first, last() on the result is the most recent message, here the one just sent.
    const auto history = [this](const QString &user, const QString &other) {
        return msgOf(call(QStringLiteral("queryHisMessage"),
            {{QStringLiteral("receiverId"), other}, {QStringLiteral("senderId"), user}, {QStringLiteral("timestamp"), QString()}},
            user));
    };
    QCOMPARE(history(from, to).last().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("local_1"));
    // The receiver has it under the server's own id.
    const QString serverId = history(to, from).last().toMap().value(QStringLiteral("id")).toString();
    QVERIFY(serverId.startsWith(QLatin1String("sim_")));
}

// Supplies main() with an application object, which the waiting checks need for their event loop.
// The .moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
QTEST_MAIN(TestCampusSimMessages)
#include "tst_campussim_messages.moc"
