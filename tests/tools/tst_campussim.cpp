// The local campus server as a process, with a real mosquitto broker: sign-in,
// check-in with unacknowledged messages, relaying through push, the echo account,
// the profile commands of the "me" tab, the user's QR code, the sample web
// application's pages, the news and reports by page, the home apps per user, making
// groups, adding members, scanning the server's QR codes, the chat's commands
// (strangers, accounts, history, menus, events and receipts), the sample's relation
// lists, finding people and groups, face-to-face codes, following public accounts
// (the home flag, receiving them, their past mass messages), and uploads kept in a
// folder across a restart.

#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/UploadFile.h"
#include "platform/ZBarImageScanner.h"
#include "support/TestDataFolder.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QHttpMultiPart>
#include <QImage>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <mosquitto.h>

namespace {
// The password the sample users share. call() sends it with each command by default, and the tests
// of a lost session pass another one to be refused.
const QString kPassword = QStringLiteral("xingyuan");

// Binding to port 0 lets the system choose an unused port, which is then read back. The probe
// closes on return, so the number is free for a child process but no longer held: start the child
// right after.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Tries one connection for up to 200 ms. initTestCase repeats it until the broker listens, so a
// false here means no more than "not yet".
bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

// A subscriber on one push topic that keeps every payload it gets.
class TopicInbox
{
public:
    // Sets the client and its callbacks up without touching the network; connect() does that. The
    // callbacks get this object's address as their user data, so it must stay where it was made,
    // and inbox() therefore hands it out in a unique_ptr.
    explicit TopicInbox(const QString &topic) : m_topic(topic.toUtf8())
    {
        // Without an id of our own the library makes one, which needs the clean session asked for
        // by the second argument. Several inboxes can then be open at the same time without one
        // pushing another off the broker.
        m_mosq = mosquitto_new(nullptr, true, this);
        // Runs on mosquitto's thread when the broker has answered. Subscribing at this point means
        // the connection was accepted (rc 0), and a reconnect subscribes again by itself.
        mosquitto_connect_callback_set(m_mosq, [](mosquitto *m, void *self, int rc) {
            if (rc == 0)
                mosquitto_subscribe(m, nullptr, static_cast<TopicInbox *>(self)->m_topic.constData(), 0);
        });
        // Set when the broker confirms the subscription. Tests wait for this before they cause a
        // push, since a message published earlier might not reach the inbox.
        mosquitto_subscribe_callback_set(m_mosq, [](mosquitto *, void *self, int, int, const int *) {
            static_cast<TopicInbox *>(self)->m_subscribed = true;
        });
        // Runs on mosquitto's thread while the test may be reading the list, hence the lock. The
        // payload is copied, because the library frees the message after the callback.
        mosquitto_message_callback_set(m_mosq, [](mosquitto *, void *self, const mosquitto_message *message) {
            auto *inbox = static_cast<TopicInbox *>(self);
            QMutexLocker lock(&inbox->m_mutex);
            inbox->m_payloads.append(QByteArray(static_cast<const char *>(message->payload), message->payloadlen));
        });
    }
    ~TopicInbox()
    {
        // The order counts: disconnect, then end the network thread, then free the client. Were
        // the thread still running, its callbacks could write to members that are already gone.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, true);
        mosquitto_destroy(m_mosq);
    }
    // Connects and starts the network thread that drives the callbacks. True says nothing about
    // the subscription, which is confirmed later; see subscribed().
    bool connect(quint16 port)
    {
        return mosquitto_connect(m_mosq, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS
               && mosquitto_loop_start(m_mosq) == MOSQ_ERR_SUCCESS;
    }
    bool subscribed() const { return m_subscribed; }
    // Returns a copy taken under the lock, so the caller can walk it while new messages arrive.
    QList<QByteArray> payloads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_payloads;
    }
    // The records of every payload so far, deciphered.
    QVariantList records() const
    {
        QVariantList out;
        // Each payload is an enciphered envelope with a list under data.RECORDS. The lists are
        // joined in order of arrival; a payload that does not decode adds nothing. The work is
        // done afresh at each call, which is what lets QTRY_VERIFY poll for a message.
        for (const QByteArray &payload : payloads()) {
            const auto envelope = ServerEngine::decodeCmd(payload);
            if (envelope)
                out += envelope->value(QStringLiteral("data")).toMap().value(QStringLiteral("RECORDS")).toList();
        }
        return out;
    }

private:
    // Kept as a member because the connect callback reads its bytes long after the constructor has
    // returned.
    QByteArray m_topic;
    mosquitto *m_mosq = nullptr;
    // Written on mosquitto's thread and read on the test's, so it is atomic; m_mutex guards just
    // the payload list.
    std::atomic_bool m_subscribed{false};
    mutable QMutex m_mutex;
    QList<QByteArray> m_payloads;
};

// Gives the whole record, with its id and update_time beside the content. An empty map stands for
// "not there", which the tests use in both directions: to wait for a message and to prove that
// none came.
QVariantMap recordWithId(const QVariantList &records, const QString &id)
{
    for (const QVariant &r : records)
        if (r.toMap().value(QStringLiteral("id")).toString() == id)
            return r.toMap();
    return {};
}

// The first record whose content holds the text.
QVariantMap recordWithText(const QVariantList &records, const QString &text)
{
    // The text has to be equal, not merely contained. Tests therefore use a wording of their own,
    // which keeps messages left by other tests apart from theirs.
    for (const QVariant &r : records)
        if (r.toMap().value(QStringLiteral("content")).toMap().value(QStringLiteral("text")).toString() == text)
            return r.toMap();
    return {};
}
} // namespace

// One server and one broker serve the whole run, so whatever a test leaves behind (messages,
// groups, friendships, profile changes) is there for the next. Qt Test calls the slots in the
// order they are declared, and some tests count on that: the early ones expect directory version
// 1, which the group tests raise. Before moving a test or reusing a user in a new one, check what
// the tests around it expect of that user.
class TestCampusSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginCheck_data();
    void loginCheck();
    void checkInHandsBackMessagesUntilReceipt();
    void checkInWithLostSession();
    void sendMessageIsRelayedToTheReceiversTopic();
    void groupMessageReachesTheOtherMembers();
    void echoAccountAnswersWithTheSameText();
    void sendMessageOnlyInTheSignedInUsersName();
    void mediaIsRelayedAsSentAndEchoed_data();
    void mediaIsRelayedAsSentAndEchoed();
    void queries_data();
    void queries();
    void uploadsAndPicturesAreServed();
    void fileServletReadsTheFilePartsContentType_data();
    void fileServletReadsTheFilePartsContentType();
    void applicationsUploadIsTaken();
    void profileChangesLastUntilTheNextSignIn();
    void profileCommandsRefuse_data();
    void profileCommandsRefuse();
    void headImageIsRegisteredOnlyForAnUploadedFile();
    void ownQrCodeIsServedAsAPicture();
    void forcedReloadAndFeedback();
    void uploadsAreServedBackAtTheirAddress_data();
    void sampleWebApplicationAndItsPages();
    void uploadsAreServedBackAtTheirAddress();
    void uploadsOutliveARestartInTheirFolder();
    void uploadNamesStayInTheirFolder_data();
    void uploadNamesStayInTheirFolder();
    void signInBringsTheSampleChats();
    void strangersAndAccountsAreLookedUp();
    void historyComesInPagesOfTwenty();
    void ownMessagesComeBackUnderTheirLocalId();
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
    // These change the directory (and its version), so they come last.
    void groupsAreMadeAndGrow();
    void discussionGroupsAreMadeAndAnnounced();
    void scannedTicketsAreCarriedOut();
    void relationListsOfTheSampleAccounts_data();
    void relationListsOfTheSampleAccounts();
    void findUser_data();
    void findUser();
    void searchGrpPages();
    void faceToFaceCodesMakeFriends();
    void faceToFaceWrongCodesAreLimited();
    void userGroupsAreRenamedSilencedLeftAndDissolved();
    // Group information and invitations (these change the directory too).
    void groupInformationForMembersAndStrangers();
    void applicationsReachTheManagers();
    void invitationsComeAtSignInAndAreAccepted();
    void friendRequestsAnsweredAndEnded();
    void linkInfoFollowsTheChoice();
    void sampleRequestsAndTheirAnswers();
    void instructorsStudentsByGradeMajorAndClass();
    void officialGroupsComeInPagesOfTen();
    void ordinaryGroupsWithLabelsAndParents();

private:
    // The rows of the user's directory delta from the version.
    QVariantList directoryRows(const QString &userId, const QString &since = QStringLiteral("1"));
    // Scans in the user's own name: the same id signs the request and stands in it as the sender.
    QVariantMap scanAs(const QString &userId, const QString &ticket);
    // Uploads as the application does, to the test's server or the one on `port`.
    QString upload(const QString &savePath, const QByteArray &content, quint16 port = 0,
                   const QString &partFileName = QStringLiteral("fileName"));
    static bool succeeded(const QVariantMap &reply)
    {
        return reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString()
               == QLatin1String("true");
    }
    QVariantMap signIn(const QString &number);
    QVariantMap call(const QString &command, const QVariantMap &data, const QString &userId = QString(),
                     const QString &password = kPassword);
    QVariantMap send(const QString &from, const QVariantMap &content);
    QByteArray fetch(const QString &path, QByteArray *contentType = nullptr, quint16 port = 0);
    // Starts a campus-sim on the port against the test's broker; true once it listens.
    bool startSim(QProcess &sim, quint16 port, const QStringList &arguments = {});
    // Static, as it works on whichever process it is given: the main server, the one with the
    // uploads folder, the restarted ones or the broker.
    static void stop(QProcess &process);
    std::unique_ptr<TopicInbox> inbox(const QString &userId);

    // Declared first, so the data folder is in place before the other members are made and goes
    // away after them.
    TestDataFolder m_folder;
    // Holds the broker's configuration and the picture of the application's upload. It comes
    // before the processes, so it is removed after they have been destroyed.
    QTemporaryDir m_dir;
    QProcess m_broker;
    QProcess m_sim;
    // A server that keeps its uploads in a folder, started by the first test that needs it.
    QTemporaryDir m_keptRoot;
    // Started by the first row of uploadNamesStayInTheirFolder and then kept; whether it runs
    // tells the later rows if they have to start it.
    QProcess m_keptSim;
    // 0 until that server is started. upload() and fetch() read a port of 0 as the main server, so
    // use it after the start.
    quint16 m_keptPort = 0;
    quint16 m_brokerPort = 0;
    quint16 m_simPort = 0;
    QNetworkAccessManager m_network;
};

// Starts the broker and then the server, which is given the broker's port. When a check fails
// here, Qt Test runs none of the tests, so they need not ask whether both are up.
void TestCampusSim::initTestCase()
{
    const QString mosquitto = QStandardPaths::findExecutable(QStringLiteral("mosquitto"),
                                                             {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    // The lookup is confined to the two folders given; /usr/sbin is named because it is often
    // missing from an ordinary user's search path.
    QVERIFY2(!mosquitto.isEmpty(), "mosquitto is not installed");
    m_brokerPort = freePort();
    QFile config(m_dir.filePath(QStringLiteral("mosquitto.conf")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    // Bound to the loopback address, so nothing outside this machine can reach it. Anonymous
    // clients are allowed because the inboxes connect without a name or password.
    config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\n").arg(m_brokerPort).toUtf8());
    // Closing writes the buffered text out; the broker reads the file as soon as it starts.
    config.close();
    m_broker.start(mosquitto, {QStringLiteral("-c"), config.fileName()});
    QVERIFY(m_broker.waitForStarted());
    // waitForStarted says that the process exists, not that it listens, so the port is tried for
    // up to ten seconds.
    QTRY_VERIFY_WITH_TIMEOUT(accepts(m_brokerPort), 10000);

    m_simPort = freePort();
    QVERIFY2(startSim(m_sim, m_simPort), "campus-sim did not start (is it built next to the tests?)");
}

// Starts a server and waits for the one line it prints once it listens. Extra arguments follow the
// port and the broker's address; the tests of stored uploads pass "--uploads" and a folder.
bool TestCampusSim::startSim(QProcess &sim, quint16 port, const QStringList &arguments)
{
    // Error output passes through to the test's console, where it helps to explain a failure.
    // Standard output stays with this object, since the ready line is read from it.
    sim.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    sim.start(QCoreApplication::applicationDirPath() + QStringLiteral("/campus-sim"),
              QStringList{QStringLiteral("--port"), QString::number(port), QStringLiteral("--push"),
                          QStringLiteral("127.0.0.1:%1").arg(m_brokerPort)}
                  + arguments);
    if (!sim.waitForStarted())
        return false;
    QByteArray out;
    QDeadlineTimer deadline(10000);
    // Three ways out: a complete line has come, the server has ended, or ten seconds are over. The
    // short waits of 100 ms let the loop notice an early exit soon.
    while (!out.contains('\n') && sim.state() == QProcess::Running && !deadline.hasExpired()) {
        sim.waitForReadyRead(100);
        out += sim.readAllStandardOutput();
    }
    // The line must name the port that was asked for. Nothing else may have been printed with it,
    // as the whole output is compared after trimming.
    return out.trimmed() == QStringLiteral("campus-sim listening on 127.0.0.1:%1").arg(port).toUtf8();
}

// Works on a process that never started as well, which lets cleanupTestCase call it for each one
// without asking.
void TestCampusSim::stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // A request to end comes first, so the server can finish in order; after five seconds without
    // an exit it is killed.
    process.terminate();
    if (!process.waitForFinished(5000))
        process.kill();
}

void TestCampusSim::cleanupTestCase()
{
    // The broker ends last, because both servers are its clients. m_keptSim may never have been
    // started; stop() then returns at once.
    stop(m_sim);
    stop(m_keptSim);
    stop(m_broker);
}

// Sends one command the way the application does and returns the decoded answer. The envelope has
// a head (who asks, and for what) and data (the command's own values). An empty map means that no
// answer came within ten seconds or that the body did not decode; a refusal by the server is a
// full map whose head does not say "true".
QVariantMap TestCampusSim::call(const QString &command, const QVariantMap &data, const QString &userId,
                                const QString &password)
{
    // The head stays the same from call to call apart from the command and the user. Without a
    // user the password is empty as well: the server then sees a request from nobody, as before a
    // sign-in.
    QVariantMap head{{QStringLiteral("command_id"), command},
                     {QStringLiteral("request_tick"), QString()},
                     {QStringLiteral("terminal_id"), QStringLiteral("00000000-0000-0000-0000-000000000000")},
                     {QStringLiteral("terminal_name"), QStringLiteral("iOS")},
                     {QStringLiteral("app_id"), QStringLiteral("mobile_XYU")},
                     {QStringLiteral("user_id"), userId},
                     {QStringLiteral("user_password"), userId.isEmpty() ? QString() : password}};
    const QByteArray json = QJsonDocument(QJsonObject::fromVariantMap(
                                              {{QStringLiteral("head"), head}, {QStringLiteral("data"), data}}))
                                .toJson(QJsonDocument::Compact);
    // The JSON is enciphered first and then turned into Base64, so that the bytes can travel as a
    // text field of the form.
    const QString envelope = QString::fromLatin1(ServerEngine::encryptBytes(json, "90461735").value().toBase64());
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/mqtt/execute.jsp").arg(m_simPort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded; charset=utf-8");
    QNetworkReply *reply = m_network.post(request, ServerEngine::formBody(envelope));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    // A reply that has already finished would never send the signal again, so its state is asked
    // before the wait.
    if (!reply->isFinished() && !finished.wait(10000))
        return {};
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    return ServerEngine::decodeCmd(body).value_or(QVariantMap());
}

// Sends a text message in the name of from, who is also the signed-in user. The message type, the
// receiver and the text come from content.
QVariantMap TestCampusSim::send(const QString &from, const QVariantMap &content)
{
    QVariantMap params = content;
    // Inserted after the copy, these four replace the same keys in content. A test that needs a
    // forged sender, or a picture, therefore builds its values itself and uses call().
    params.insert(QStringLiteral("senderId"), from);
    params.insert(QStringLiteral("isSucceed"), QStringLiteral("wait"));
    // The sender's own name for the message. Pushes do not carry it, but the sender's history
    // gives it back as the record's id; ownMessagesComeBackUnderTheirLocalId checks that.
    params.insert(QStringLiteral("waitSendId"), QStringLiteral("local_1"));
    params.insert(QStringLiteral("mediaType"), QStringLiteral("text"));
    return call(QStringLiteral("sendMessage"), params, from);
}

std::unique_ptr<TopicInbox> TestCampusSim::inbox(const QString &userId)
{
    // A user's topic is "tzm_" and the id, cut to 20 characters. The ids used here fit:
    // "tzm_u2021010002" has 15. Null is returned when the broker cannot be reached, so callers
    // check the pointer before use.
    auto box = std::make_unique<TopicInbox>(QStringLiteral("tzm_%1").arg(userId).left(20));
    if (!box->connect(m_brokerPort))
        return nullptr;
    return box;
}

void TestCampusSim::loginCheck_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("password");
    // An empty type marks the rows whose sign-in has to be refused.
    QTest::addColumn<QString>("type");

    QTest::newRow("staff") << "20100006" << kPassword << "T";
    QTest::newRow("student") << "2021010001" << kPassword << "S";
    // The test trims the number itself before it builds the expected id, so this row passes if the
    // server drops the blanks too.
    QTest::newRow("number typed with blanks") << " 2021010001 " << kPassword << "S";
    QTest::newRow("wrong password") << "20100006" << "123456" << QString();
    QTest::newRow("unknown number") << "99999999" << kPassword << QString();
}

// Checks a sign-in from the error text to the lists it brings along: the profile, the directory,
// the apps and the dictionary.
void TestCampusSim::loginCheck()
{
    QFETCH(QString, number);
    QFETCH(QString, password);
    QFETCH(QString, type);

    const QVariantMap reply = call(QStringLiteral("loginCheck"),
                                   {{QStringLiteral("USER_NAME"), number},
                                    {QStringLiteral("USER_PASSWORD"), password},
                                    {QStringLiteral("AddressBookVersion"), QStringLiteral("0")},
                                    {QStringLiteral("device_token"), QStringLiteral("(null)")},
                                    {QStringLiteral("isreports"), QStringLiteral("true")}});
    const QVariantMap head = reply.value(QStringLiteral("head")).toMap();
    // A wrong password and an unknown number get the same words, so the answer does not tell which
    // of the two it was.
    if (type.isEmpty()) {
        QVERIFY(head.value(QStringLiteral("success")).toString() != QLatin1String("true"));
        QCOMPARE(head.value(QStringLiteral("desc")).toString(), QStringLiteral("用户名或密码错误，请重新输入！"));
        return;
    }
    QCOMPARE(head.value(QStringLiteral("success")).toString(), QStringLiteral("true"));
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    const QVariantMap info = data.value(QStringLiteral("userinfo")).toMap();
    // A user id is "u" and the number without blanks: " 2021010001 " becomes "u2021010001".
    const QString userId = QLatin1Char('u') + number.trimmed();
    QCOMPARE(info.value(QStringLiteral("userId")).toString(), userId);
    QCOMPARE(info.value(QStringLiteral("pwd")).toString(), kPassword);
    QCOMPARE(info.value(QStringLiteral("type")).toString(), type);
    QCOMPARE(info.value(QStringLiteral("realUserId")).toString(), number.trimmed());
    QVERIFY(!info.value(QStringLiteral("refId")).toString().isEmpty());
    QVERIFY(!info.value(QStringLiteral("userName")).toString().isEmpty());

    const QVariantMap txl = data.value(QStringLiteral("txl")).toMap();
    // Version "0" in the request asks for the whole directory, and the answer names the version it
    // stands at. That is still 1 here, because the tests that change the directory come later.
    QCOMPARE(txl.value(QStringLiteral("version")).toString(), QStringLiteral("1"));
    QSet<QString> keys;
    for (const QVariant &row : txl.value(QStringLiteral("updates")).toList())
        keys.insert(row.toMap().value(QStringLiteral("PK_ID")).toString());
    QVERIFY(keys.contains(QStringLiteral("xyu_cs")));
    // A relation has a row key of the form owner_other_kind, here with the signed-in user as the
    // owner.
    QVERIFY(keys.contains(userId + QStringLiteral("_u10000_Friend"))); // the echo account is everybody's friend
    QVERIFY(!data.value(QStringLiteral("apps")).toList().isEmpty());
    QSet<QString> dictTypes;
    for (const QVariant &entry : data.value(QStringLiteral("dict")).toList())
        dictTypes.insert(entry.toMap().value(QStringLiteral("dicttypeId")).toString());
    // An exact set, so a further kind of entry fails as well. queryApps, by contrast, brings type
    // 6 alone; see queries().
    QCOMPARE(dictTypes, (QSet<QString>{QStringLiteral("6"), QStringLiteral("7"), QStringLiteral("8")}));
}

// A message stays with the server until its receiver confirms it: each check-in hands it over
// again, and a receipt with its id ends that.
void TestCampusSim::checkInHandsBackMessagesUntilReceipt()
{
    const QString sender = QStringLiteral("u20080005");
    const QString receiver = QStringLiteral("u20100006");
    const QVariantMap sent = send(sender, {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                           {QStringLiteral("receiverId"), receiver},
                                           {QStringLiteral("text"), QStringLiteral("下午三点开会")}});
    QVERIFY(succeeded(sent));

    // Version "1" is the one the server is at, so the directory part of the answer has to come
    // back empty.
    const QVariantMap params{{QStringLiteral("msgClientId"), QStringLiteral("tzm_") + receiver},
                             {QStringLiteral("AddressBookVersion"), QStringLiteral("1")},
                             {QStringLiteral("USER_PASSWORD"), kPassword},
                             {QStringLiteral("appVersion"), QStringLiteral("1.9996")}};
    QVariantMap data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    // The "result" key is the sign of an accepted session; checkInWithLostSession shows an answer
    // without it.
    QVERIFY(data.contains(QStringLiteral("result")));
    QCOMPARE(data.value(QStringLiteral("keywordMaxVersion")).toString(), QStringLiteral("1"));
    QVERIFY(data.value(QStringLiteral("txl")).toMap().value(QStringLiteral("updates")).toList().isEmpty());
    const QVariantMap record = recordWithText(data.value(QStringLiteral("msg")).toList(), QStringLiteral("下午三点开会"));
    // The server gave the message this id. The receipt needs it, and the later check-ins are
    // searched by it rather than by the text.
    const QString id = record.value(QStringLiteral("id")).toString();
    QVERIFY(!id.isEmpty());
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("text")).toString(), QStringLiteral("下午三点开会"));
    QCOMPARE(content.value(QStringLiteral("senderId")).toString(), sender);

    // Unacknowledged, it comes again; after the receipt it is gone.
    data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    QVERIFY(!recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());
    // The receipt takes a list of ids, so several messages could be confirmed in one call.
    const QVariantMap receipt = call(QStringLiteral("receipt"), {{QStringLiteral("MSGS"), QStringList{id}}}, receiver);
    QCOMPARE(receipt.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    data = call(QStringLiteral("checkIn"), params, receiver).value(QStringLiteral("data")).toMap();
    // Makes sure the list itself is in the answer; without this an answer with no list at all
    // would also pass for "the message is gone".
    QVERIFY(data.contains(QStringLiteral("msg")));
    QVERIFY(recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());
}

// With a wrong password a check-in still answers "true" in its head. The lost session shows in the
// data alone, where "result" is missing, so that key is what has to be looked at.
void TestCampusSim::checkInWithLostSession()
{
    const QVariantMap reply = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                                   QStringLiteral("u20100006"), QStringLiteral("not-the-password"));
    QCOMPARE(reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    QVERIFY(!reply.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));
}

void TestCampusSim::sendMessageIsRelayedToTheReceiversTopic()
{
    const QString receiver = QStringLiteral("u2021010002");
    auto box = inbox(receiver);
    QVERIFY(box);
    // The topic must be subscribed before the message is sent, or the push could go out while
    // nobody listens.
    QTRY_VERIFY(box->subscribed());

    const QVariantMap reply = send(QStringLiteral("u2021010001"), {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                                                   {QStringLiteral("receiverId"), receiver},
                                                                   {QStringLiteral("text"), QStringLiteral("明天图书馆见")}});
    const QVariantMap data = reply.value(QStringLiteral("data")).toMap();
    QCOMPARE(data.value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // Exactly 17 digits. The fixed length is what allows times to be compared as text, as the echo
    // and history tests do.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{17}$")).match(data.value(QStringLiteral("sendTime")).toString()).hasMatch());

    QTRY_VERIFY(!recordWithText(box->records(), QStringLiteral("明天图书馆见")).isEmpty());
    const QVariantMap record = recordWithText(box->records(), QStringLiteral("明天图书馆见"));
    const QVariantMap content = record.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("messageType")).toString(), QStringLiteral("p2p"));
    QCOMPARE(content.value(QStringLiteral("senderId")).toString(), QStringLiteral("u2021010001"));
    QCOMPARE(content.value(QStringLiteral("receiverId")).toString(), receiver);
    QCOMPARE(content.value(QStringLiteral("text")).toString(), QStringLiteral("明天图书馆见"));
    // The answer to the sender, the pushed content and the record's update_time all carry one and
    // the same time, so both sides sort the message alike.
    QCOMPARE(content.value(QStringLiteral("sendTime")).toString(), data.value(QStringLiteral("sendTime")).toString());
    QCOMPARE(record.value(QStringLiteral("update_time")).toString(), data.value(QStringLiteral("sendTime")).toString());
    // These two fields are of use to the sender alone and are taken out before the push.
    QVERIFY(!content.contains(QStringLiteral("isSucceed")));
    QVERIFY(!content.contains(QStringLiteral("waitSendId")));
}

// A group message goes to the topics of the other members. The sender gets no copy, and someone
// who is not a member cannot send to the group.
void TestCampusSim::groupMessageReachesTheOtherMembers()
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
    // The id is known to the receiver's side alone, so it is taken from the push and then used to
    // search the sender's check-in.
    const QString id = relayed.value(QStringLiteral("id")).toString();
    const QVariantMap content = relayed.value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_2001"));
    // send() gives no name, so the server has added the sender's name to the content.
    QCOMPARE(content.value(QStringLiteral("senderName")).toString(), QStringLiteral("林晓"));

    // The sender keeps its own copy and is not handed it again.
    const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}},
                                  sender).value(QStringLiteral("data")).toMap();
    // Searched by id, since the sender's check-in may hold other messages left by earlier tests.
    QVERIFY(recordWithId(data.value(QStringLiteral("msg")).toList(), id).isEmpty());

    // Outsiders cannot write to the group.
    const QVariantMap refused = send(QStringLiteral("u20110011"), {{QStringLiteral("messageType"), QStringLiteral("p2g")},
                                                                   {QStringLiteral("groupId"), QStringLiteral("usergrp_2001")},
                                                                   {QStringLiteral("text"), QStringLiteral("你好")}});
    QVERIFY(refused.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString() != QLatin1String("true"));
}

// The echo account u10000 answers each text with the same text. The reply has to look like an
// ordinary message from that account, with sender and receiver swapped.
void TestCampusSim::echoAccountAnswersWithTheSameText()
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
    // Exactly one record: the user's own message must not come back beside the answer. This needs
    // a user to whom nobody else writes while the test runs.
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

// The senderId in a message has to be the user who signed the request. A foreign one and a missing
// one are both refused, and nothing may reach the receiver.
void TestCampusSim::sendMessageOnlyInTheSignedInUsersName()
{
    const QString user = QStringLiteral("u2021010003");
    // Sent with call() directly, because send() would put the right senderId in.
    const QVariantMap content{{QStringLiteral("messageType"), QStringLiteral("p2p")},
                              {QStringLiteral("mediaType"), QStringLiteral("text")},
                              {QStringLiteral("receiverId"), QStringLiteral("u2021010004")},
                              {QStringLiteral("text"), QStringLiteral("冒名的话")}};
    QVariantMap forged = content;
    forged.insert(QStringLiteral("senderId"), QStringLiteral("u2021010005"));
    QVERIFY(!succeeded(call(QStringLiteral("sendMessage"), forged, user)));
    QVERIFY(!succeeded(call(QStringLiteral("sendMessage"), content, user))); // no sender at all
    // The receiver's check-in would hand over whatever the server had stored, so it shows whether
    // a refused message was kept all the same.
    const QVariantList waiting = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}},
                                      QStringLiteral("u2021010004"))
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    QVERIFY(recordWithText(waiting, QStringLiteral("冒名的话")).isEmpty());
}

void TestCampusSim::mediaIsRelayedAsSentAndEchoed_data()
{
    QTest::addColumn<QString>("mediaType");
    // The clip's length, sent as text; a picture has "0".
    QTest::addColumn<QString>("length");
    QTest::newRow("picture") << "picture" << "0";
    QTest::newRow("voice clip") << "audio" << "4";
}

// A picture or clip is uploaded first and then sent as a message whose text is the upload's
// address. The test follows that address to the receiver, to the echo account and back to the
// stored bytes.
void TestCampusSim::mediaIsRelayedAsSentAndEchoed()
{
    QFETCH(QString, mediaType);
    QFETCH(QString, length);
    const QString user = QStringLiteral("u2021010006");
    const QString peer = QStringLiteral("u2021010007");
    const auto own = inbox(user);
    const auto other = inbox(peer);
    QVERIFY(own && other);
    // Both topics have to be ready, since the message goes to one of them and the echo to the
    // other.
    QTRY_VERIFY(own->subscribed() && other->subscribed());

    // The names follow the pattern of each kind; the clip's has a negative number, which must
    // survive the upload.
    const QString filename = mediaType == QLatin1String("picture") ? QStringLiteral("pic_12_u2021010006_iOS.png")
                                                                    : QStringLiteral("audio_-7_iOS.aac");
    const QString address = upload(QStringLiteral("message/") + filename, "media bytes");
    QVERIFY(!address.isEmpty());
    // Written out in full, as send() would turn the media type into "text". The local file path is
    // part of it and is passed on unchanged.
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
    // These four have to arrive exactly as they were sent; they are compared with the sent map, so
    // both rows share the check.
    for (const char *key : {"mediaType", "file", "filename", "length"})
        QCOMPARE(relayed.value(QLatin1String(key)).toString(), content.value(QLatin1String(key)).toString());
    // The server adds a url for pictures and leaves it out for clips.
    QCOMPARE(relayed.contains(QStringLiteral("url")), mediaType == QLatin1String("picture"));
    if (mediaType == QLatin1String("picture"))
        QCOMPARE(relayed.value(QStringLiteral("url")).toString(), address);
    QVERIFY(!relayed.contains(QStringLiteral("isSucceed")));
    QVERIFY(!relayed.contains(QStringLiteral("waitSendId")));

    // The echo account answers with the same address.
    content.insert(QStringLiteral("receiverId"), QStringLiteral("u10000"));
    QVERIFY(succeeded(call(QStringLiteral("sendMessage"), content, user)));
    // The first message went to the other user's topic, so a record with this address on the
    // sender's own topic can only be the echo.
    QTRY_VERIFY(!recordWithText(own->records(), address).isEmpty());
    const QVariantMap echoed = recordWithText(own->records(), address).value(QStringLiteral("content")).toMap();
    QCOMPARE(echoed.value(QStringLiteral("senderId")).toString(), QStringLiteral("u10000"));
    QCOMPARE(echoed.value(QStringLiteral("mediaType")).toString(), mediaType);
    QCOMPARE(echoed.value(QStringLiteral("length")).toString(), length);
    if (mediaType == QLatin1String("picture"))
        QCOMPARE(echoed.value(QStringLiteral("url")).toString(), address);
    // The address is more than a copied string: the uploaded bytes are still served there.
    QCOMPARE(fetch(address), QByteArray("media bytes"));
}

// One row per query that needs no preparation. Rows without an expected value ask just for
// something non-empty, because the content is sample data that may grow.
void TestCampusSim::queries_data()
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
    // Here the path ends at a list; queries() accepts a non-empty list as well as a non-empty
    // text.
    QTest::newRow("directory from scratch")
        << "refreshAdBook" << QVariantMap{{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}} << "txl.updates" << QString();
    QTest::newRow("confirm device token")
        << "confirmMsg" << QVariantMap{{QStringLiteral("deviceToken"), QStringLiteral("abc")}} << "result" << "1";
    QTest::newRow("sign out") << "loginOut" << QVariantMap() << "result" << "1";
}

void TestCampusSim::queries()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, params);
    QFETCH(QString, path);
    QFETCH(QString, expected);

    const QVariantMap reply = call(command, params, QStringLiteral("u2021030001"));
    QCOMPARE(reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("success")).toString(),
             QStringLiteral("true"));
    QVariant value = reply.value(QStringLiteral("data"));
    // Goes one level down for each part of the path: "weather.temp" reads data, then weather, then
    // temp. A missing member gives an empty value, which fails the check below instead of stopping
    // here.
    for (const QString &member : path.split(QLatin1Char('.')))
        value = value.toMap().value(member);
    // Texts and lists need a test each, as a list has no text form. The path is printed on failure
    // to show which member was empty.
    QVERIFY2(!value.toString().isEmpty() || !value.toList().isEmpty(), qPrintable(path));
    if (!expected.isEmpty())
        QCOMPARE(value.toString(), expected);
    // Two rows use queryApps. Their dictionary must hold entries of type 6 and no others, while a
    // sign-in brings three types.
    if (command == QLatin1String("queryApps"))
        for (const QVariant &entry : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("dict")).toList())
            QCOMPARE(entry.toMap().value(QStringLiteral("dicttypeId")).toString(), QStringLiteral("6"));
}

// Reads a file or page of the server. The path is the part after /fe and starts with a slash, as
// upload() returns it. A port of 0 means the main server; an error of any kind, "not found"
// included, gives an empty array.
QByteArray TestCampusSim::fetch(const QString &path, QByteArray *contentType, quint16 port)
{
    QNetworkReply *reply = m_network.get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe%2").arg(port ? port : m_simPort).arg(path))));
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    // The deletion takes place when the event loop runs next, so the header and the body can still
    // be read below.
    reply->deleteLater();
    if (contentType)
        *contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
}

void TestCampusSim::uploadsAndPicturesAreServed()
{
    // The first four bytes of a PNG file are enough to tell a picture from an error page.
    QVERIFY(fetch(QStringLiteral("/head/u20100006.png")).startsWith("\x89PNG"));
    QVERIFY(fetch(QStringLiteral("/weather/qing.png")).startsWith("\x89PNG"));

    // Built by hand instead of with upload(), because here the save path names just the folder and
    // the file part carries the name. upload() sends it the other way round.
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"SavePath\""));
    field.setBody("message");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"name\"; filename=\"pic_1_u1_iOS.png\""));
    file.setRawHeader("Content-Type", QByteArrayLiteral("")); // as the file servlet's clients send it
    file.setBody("picture bytes");
    multi->append(field);
    multi->append(file);
    QNetworkReply *reply = m_network.post(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(m_simPort))), multi);
    // Qt reads the parts while it sends, so they have to stay alive; as a child of the reply they
    // are freed together with it.
    multi->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    QCOMPARE(answer.value(QStringLiteral("STATUS")).toString(), QStringLiteral("SUCCEED"));
    // The URL in the answer is the path that fetch() expects, so it goes back unchanged.
    QCOMPARE(fetch(answer.value(QStringLiteral("URL")).toString()), QByteArray("picture bytes"));
}

// The header line may be empty, with or without a blank and in any case of letters, or may name a
// type. Leaving it out altogether makes the server refuse the file.
void TestCampusSim::fileServletReadsTheFilePartsContentType_data()
{
    QTest::addColumn<QByteArray>("typeLine"); // the file part's header line after its disposition
    QTest::addColumn<bool>("taken");
    QTest::newRow("empty, as the clients send it") << QByteArray("Content-Type: \r\n") << true;
    QTest::newRow("empty, no blank") << QByteArray("content-type:\r\n") << true;
    QTest::newRow("a picture's type") << QByteArray("Content-Type: image/png\r\n") << true;
    QTest::newRow("missing") << QByteArray() << false;
}

// Posts one upload for each form of the content type line. The body is plain bytes, as
// QHttpMultiPart would write the headers in its own way and hide the differences the rows are
// about.
void TestCampusSim::fileServletReadsTheFilePartsContentType()
{
    // The body is written here byte for byte; Qt only carries it.
    QFETCH(QByteArray, typeLine);
    QFETCH(bool, taken);
    const QByteArray boundary = "xy-boundary-7";
    // typeLine brings its own line end, and the "\r\n" before the file's bytes is the empty line
    // that closes the headers. With an empty typeLine that line follows the disposition directly,
    // which is the "missing" case.
    const QByteArray body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"SavePath\"\r\n\r\nmessage/a.png\r\n"
        + "--" + boundary + "\r\nContent-Disposition: form-data; name=\"name\"; filename=\"fileName\"\r\n" + typeLine
        + "\r\nfile bytes\r\n--" + boundary + "--\r\n";
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(m_simPort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "multipart/form-data; boundary=" + boundary);
    QNetworkReply *reply = m_network.post(request, body);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || finished.wait(10000));
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    QCOMPARE(answer.value(QStringLiteral("STATUS")).toString(),
             taken ? QStringLiteral("SUCCEED") : QStringLiteral("FAILED"));
    // A refused upload has no address to read from, so the bytes are compared for the accepted
    // rows alone.
    if (taken)
        QCOMPARE(fetch(answer.value(QStringLiteral("URL")).toString()), QByteArray("file bytes"));
}

// Uses the application's own upload code in place of a hand-made request, so the client's and the
// server's idea of an upload are checked against each other.
void TestCampusSim::applicationsUploadIsTaken()
{
    // The application's own upload, as a chat sends a picture.
    DataEngine::getInstance()->setFileEngineeUrl(QStringLiteral("http://127.0.0.1:%1/fe").arg(m_simPort));
    // The file has to exist on disk, because the application uploads by path.
    const QString path = m_dir.filePath(QStringLiteral("pic_9_u1_iOS.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("picture from the application");
    file.close();
    // The callback fills these in later, while QTRY_VERIFY_WITH_TIMEOUT keeps the event loop
    // running; success is looked at after done, so that a refusal and a missing answer fail at
    // different lines.
    bool done = false, success = false;
    QVariant data;
    UploadFile::uploadFileWithFilePath(path, QStringLiteral("message"), {{QStringLiteral("filename"), QStringLiteral("pic_9_u1_iOS.png")}},
        [&](bool ok, int, const std::optional<QString> &, const QVariant &reply, const QVariantMap &) {
            done = true;
            success = ok;
            data = reply;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(success);
    QCOMPARE(fetch(data.toMap().value(QStringLiteral("URL")).toString()), QByteArray("picture from the application"));
}

// Returns the path under which the server will serve the file, or an empty string when it refused.
// The name normally comes from the end of savePath; partFileName is there for the rows that try
// names in the file part.
QString TestCampusSim::upload(const QString &savePath, const QByteArray &content, quint16 port,
                              const QString &partFileName)
{
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, QStringLiteral("form-data; name=\"SavePath\""));
    field.setBody(savePath.toUtf8());
    QHttpPart file;
    // The application names every file part "fileName"; the save path carries the name.
    file.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"name\"; filename=\"%1\"").arg(partFileName));
    // Present but empty. fileServletReadsTheFilePartsContentType shows that the server refuses a
    // part without this line.
    file.setRawHeader("Content-Type", QByteArrayLiteral(""));
    file.setBody(content);
    multi->append(field);
    multi->append(file);
    QNetworkReply *reply = m_network.post(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/fe/FileServlet").arg(port ? port : m_simPort))),
        multi);
    // Ties the parts to the reply: they are needed until the request has been sent and go when the
    // reply does.
    multi->setParent(reply);
    QSignalSpy finished(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        finished.wait(10000);
    const QVariantMap answer = QJsonDocument::fromJson(reply->readAll()).object().toVariantMap();
    reply->deleteLater();
    return answer.value(QStringLiteral("URL")).toString();
}

// Signs in by number, without the "u" of the user id, and returns the profile. An empty map means
// a refusal. Signing in also has an effect: the server then sends the user the sample messages,
// which several tests wait for.
QVariantMap TestCampusSim::signIn(const QString &number)
{
    const QVariantMap reply = call(QStringLiteral("loginCheck"),
        {{QStringLiteral("USER_NAME"), number}, {QStringLiteral("USER_PASSWORD"), kPassword},
            {QStringLiteral("AddressBookVersion"), QStringLiteral("1")}});
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("userinfo")).toMap();
}

// Each change is sent in a call of its own, as the profile screen does, and the profile is then
// read back by a new sign-in. Fields a call does not name have to keep their value.
void TestCampusSim::profileChangesLastUntilTheNextSignIn()
{
    const QString user = QStringLiteral("u2022020001");
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"),
        {{QStringLiteral("userName"), QStringLiteral("冯小雨")}, {QStringLiteral("linkInfoState"), QString()}}, user)));
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"),
        {{QStringLiteral("email"), QStringLiteral("fy@xyu.edu.cn")},
            {QStringLiteral("linkInfoState"), QStringLiteral("1")}},
        user)));
    // The second visibility for this user; the later one counts, so the sign-in below has to show
    // "2" and not the "1" sent before.
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("phone"), QStringLiteral("13900000000")},
                                                              {QStringLiteral("linkInfoState"), QStringLiteral("2")}},
                           user)));
    QVERIFY(succeeded(
        call(QStringLiteral("updateUserInfo"), {{QStringLiteral("workStatus"), QStringLiteral("出差")}}, user)));
    QVERIFY(succeeded(
        call(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), QStringLiteral("803,801,")}}, user)));
    // An empty range is a valid choice. Leaving the key out is not: profileCommandsRefuse has a
    // row for that.
    const QVariantMap saved
        = call(QStringLiteral("updateFriendConfig"), {{QStringLiteral("friendRange"), QString()}}, user);
    QVERIFY(succeeded(saved));
    QVERIFY(saved.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));

    // Everything is compared in one sign-in after the last change, so a later call that wiped an
    // earlier field would show here.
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

// Each row is one command that must be refused. The password column lets the last rows send the
// same kind of request without a valid session.
void TestCampusSim::profileCommandsRefuse_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("params");
    QTest::addColumn<QString>("password");

    // Two blanks count as an empty name.
    QTest::newRow("empty name") << "updateUserInfo" << QVariantMap{{QStringLiteral("userName"), QStringLiteral("  ")}}
                                << kPassword;
    QTest::newRow("unknown visibility") << "updateUserInfo"
                                        << QVariantMap{{QStringLiteral("phone"), QStringLiteral("1")},
                                               {QStringLiteral("linkInfoState"), QStringLiteral("5")}}
                                        << kPassword;
    QTest::newRow("unknown work state") << "updateUserInfo"
                                        << QVariantMap{{QStringLiteral("workStatus"), QStringLiteral("摸鱼")}}
                                        << kPassword;
    QTest::newRow("empty work state") << "updateUserInfo" << QVariantMap{{QStringLiteral("workStatus"), QString()}}
                                      << kPassword;
    // The key is not one the server changes, so the request has nothing to do and is refused
    // rather than answered with success.
    QTest::newRow("nothing to change") << "updateUserInfo"
                                       << QVariantMap{{QStringLiteral("nickName"), QStringLiteral("x")}} << kPassword;
    QTest::newRow("unknown friend range")
        << "updateFriendConfig" << QVariantMap{{QStringLiteral("friendRange"), QStringLiteral("X")}} << kPassword;
    QTest::newRow("no friend range") << "updateFriendConfig" << QVariantMap() << kPassword;
    // Refused because it is empty; forcedReloadAndFeedback shows that a blank and a line break are
    // taken.
    QTest::newRow("empty feedback") << "submitFeedBack" << QVariantMap{{QStringLiteral("content"), QString()}}
                                    << kPassword;
    // A user may name no one but himself here; the same test shows the accepted form with the
    // user's own id.
    QTest::newRow("another user's apps") << "queryApps"
                                         << QVariantMap{{QStringLiteral("user_id"), QStringLiteral("u20100006")}}
                                         << kPassword;
    QTest::newRow("no session") << "updateUserInfo" << QVariantMap{{QStringLiteral("userName"), QStringLiteral("某人")}}
                                << "wrong";
    QTest::newRow("no session for the QR code") << "getUserQrCode" << QVariantMap() << "wrong";
}

void TestCampusSim::profileCommandsRefuse()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, params);
    QFETCH(QString, password);
    const QVariantMap reply = call(command, params, QStringLiteral("u2022020003"), password);
    // An empty map would mean no answer at all. Checked first, so that a server that did not reply
    // cannot pass for one that refused.
    QVERIFY(!reply.isEmpty());
    QVERIFY(!succeeded(reply));
    // The application shows these words to the user, so a refusal has to bring some.
    QVERIFY(!reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString().isEmpty());
}

// A new head picture takes two steps: the file is uploaded, then its address is registered. The
// second step accepts nothing but the user's own id and an address the server gave out.
void TestCampusSim::headImageIsRegisteredOnlyForAnUploadedFile()
{
    const QString user = QStringLiteral("u2022020004");
    const QString url = upload(QStringLiteral("HEAD_IMG/pic_5_u2022020004_iOS.png"), "jpeg bytes");
    QVERIFY2(url.startsWith(QStringLiteral("/HEAD_IMG/")), qPrintable(url));
    // The server puts something of its own in front of the name, joined by an underscore, and
    // keeps the name at the end.
    QVERIFY(url.endsWith(QStringLiteral("_pic_5_u2022020004_iOS.png")));
    QCOMPARE(fetch(url), QByteArray("jpeg bytes"));

    // Someone else's id, or a file the server never took, is refused.
    QVERIFY(!succeeded(call(QStringLiteral("updateHeadImg"),
        {{QStringLiteral("user_id"), QStringLiteral("u20100006")}, {QStringLiteral("headImg"), url}}, user)));
    // An address that looks right but belongs to no upload.
    QVERIFY(!succeeded(call(QStringLiteral("updateHeadImg"),
        {{QStringLiteral("user_id"), user}, {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/none.png")}}, user)));
    // After the refused calls the profile still shows the picture of the sample.
    QCOMPARE(signIn(QStringLiteral("2022020004")).value(QStringLiteral("headImg")).toString(),
        QStringLiteral("/head/u2022020004.png"));

    const QVariantMap accepted = call(
        QStringLiteral("updateHeadImg"), {{QStringLiteral("user_id"), user}, {QStringLiteral("headImg"), url}}, user);
    QVERIFY(succeeded(accepted));
    QVERIFY(accepted.value(QStringLiteral("data")).toMap().contains(QStringLiteral("result")));
    // A new sign-in shows the address, so it was kept and not merely accepted.
    QCOMPARE(signIn(QStringLiteral("2022020004")).value(QStringLiteral("headImg")).toString(), url);
}

// Checks the served picture by its pixels alone; scannedTicketsAreCarriedOut goes on to read a
// code with the scanner.
void TestCampusSim::ownQrCodeIsServedAsAPicture()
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
    // The quiet zone is 4 * 8 = 32 pixels wide, so the first module covers pixels 32 to 39; 34
    // lies inside it and clear of the edge.
    QCOMPARE(code.pixelColor(4 * 8 + 2, 4 * 8 + 2), QColor(Qt::black));
    // The mirrored place: the last dark module covers width - 40 to width - 33, and width - 35
    // lies inside.
    QCOMPARE(code.pixelColor(code.width() - 4 * 8 - 3, 4 * 8 + 2), QColor(Qt::black));
}

// A forced reload ignores what the client holds and brings the whole directory. Feedback and the
// list of the user's own apps are checked along with it.
void TestCampusSim::forcedReloadAndFeedback()
{
    const QString user = QStringLiteral("u2021030001");
    // A client that already holds the newest version still gets every row.
    const QVariantMap reply = call(QStringLiteral("refreshAdBookForced"), QVariantMap(), user);
    QVERIFY(succeeded(reply));
    const QVariantMap txl = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap();
    // The version has not been raised yet at this point of the run, and a reload does not raise
    // it.
    QCOMPARE(txl.value(QStringLiteral("version")).toString(), QStringLiteral("1"));
    // A lower bound is enough to tell the full load from a list of changes, which would be empty
    // here.
    QVERIFY(txl.value(QStringLiteral("updates")).toList().size() > 40);

    // A blank and a line break are accepted as a text; the server does not trim before it looks
    // for an empty one.
    const QVariantMap feedback
        = call(QStringLiteral("submitFeedBack"), {{QStringLiteral("content"), QStringLiteral(" \n")}}, user);
    QVERIFY(succeeded(feedback));
    const QVariantMap apps = call(QStringLiteral("queryApps"), {{QStringLiteral("user_id"), user}}, user);
    QVERIFY(succeeded(apps));
    QVERIFY(!apps.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList().isEmpty());
}

void TestCampusSim::uploadsAreServedBackAtTheirAddress_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("type");
    QByteArray jpeg;
    {
        // JPEG bytes, to be sent under a name that ends in .png. The row expects image/jpeg, so
        // the type has to be found in the content and not in the name.
        QImage image(30, 24, QImage::Format_RGB32);
        image.fill(Qt::green);
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "JPEG", 80);
    }
    // The length is given because the bytes hold zeros, at which a plain C string would end: 4 + 8
    // + 4 + 12 = 28. The literal is split after \x1c, since the "f" that follows is a hex digit
    // and would become part of the escape.
    QByteArray clip("\0\0\0\x1c" "ftypM4A \0\0\x02\0" "M4A isomiso2", 28);
    // Split for the same reason: \x08 is followed by an "f".
    clip += QByteArray("\0\0\0\x08" "free", 8);
    QTest::newRow("picture of a negative number") << QStringLiteral("pic_-1234_u1_iOS.png") << jpeg
                                                 << QByteArray("image/jpeg");
    QTest::newRow("voice clip") << QStringLiteral("audio_-99_iOS.aac") << clip << QByteArray("audio/mp4");
}

// Uploads two files under one name and reads the first one back. Its bytes and its type must be
// its own, so the second upload has not replaced it.
void TestCampusSim::uploadsAreServedBackAtTheirAddress()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, type);
    // As the chat uploads its pictures and clips: service "message", then the name.
    const QString url = upload(QStringLiteral("message/") + fileName, content);
    // The added bytes make the two files differ; with equal content an overwritten first file
    // would go unnoticed.
    const QString again = upload(QStringLiteral("message/") + fileName, content + "more");
    QVERIFY2(url.endsWith(fileName), qPrintable(url));
    // Each upload keeps an address of its own, even under the same name.
    QVERIFY(url != again);
    QByteArray served;
    QCOMPARE(fetch(url, &served), content);
    // The type comes from the answer's header and is compared exactly, without a charset or other
    // addition.
    QCOMPARE(served, type);
}

// Uploads kept in a folder have to be served by a new server that never saw them arrive, and no
// other file that lies in the folder may be served with them.
void TestCampusSim::uploadsOutliveARestartInTheirFolder()
{
    QTemporaryDir root;
    // A folder below the temporary one, so there is a place beside it for a file that counts as
    // outside. The server is given a folder that does not exist yet.
    const QString folder = root.filePath(QStringLiteral("files"));
    QByteArray png;
    {
        QImage image(16, 16, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }
    QProcess first;
    const quint16 firstPort = freePort();
    QVERIFY(startSim(first, firstPort, {QStringLiteral("--uploads"), folder}));
    const QString picture = upload(QStringLiteral("message/pic_1_u2021010001_iOS.png"), png, firstPort);
    const QString head = upload(QStringLiteral("HEAD_IMG/pic_2_u2021010001_iOS.png"), "head bytes", firstPort);
    // The first part of the save path decides the place: "message/" is served below /upload/,
    // "HEAD_IMG/" under its own name.
    QVERIFY(picture.startsWith(QLatin1String("/upload/")) && head.startsWith(QLatin1String("/HEAD_IMG/")));
    QByteArray type;
    QCOMPARE(fetch(picture, &type, firstPort), png);
    // The content is a real PNG, and its type is asked for before and after the restart, so both
    // servers have to come to the same answer.
    QCOMPARE(type, QByteArray("image/png"));
    // Files of the folder that no upload wrote there are not served: a name of another
    // shape, and a link to a file outside.
    QFile stray(QDir(folder).filePath(QStringLiteral("upload/stray.png")));
    // A valid picture written past the server. Only its name tells it from an upload, so that has
    // to be what keeps it from being served.
    QVERIFY(stray.open(QIODevice::WriteOnly) && stray.write(png) == png.size());
    stray.close();
    QFile outside(root.filePath(QStringLiteral("outside.png")));
    QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write(png) == png.size());
    outside.close();
    // The name starts with a number and an underscore, unlike the stray file's, so here it is the
    // link that has to make the difference. Its target holds readable picture bytes, so an empty
    // answer cannot come from a broken link.
    QVERIFY(outside.link(QDir(folder).filePath(QStringLiteral("upload/90_link.png"))));

    // Started again on another port, as scripts/run does, on the same folder.
    QProcess second;
    // Asked for while the first server still holds its port, so the two numbers differ and the
    // addresses are shown not to depend on the port.
    const quint16 secondPort = freePort();
    // The first server has to end before the second starts, so that one process at a time uses the
    // folder.
    stop(first);
    QVERIFY(startSim(second, secondPort, {QStringLiteral("--uploads"), folder}));
    QCOMPARE(fetch(picture, &type, secondPort), png);
    QCOMPARE(type, QByteArray("image/png"));
    // An upload of the other folder; both kinds have to be found again after a restart.
    QCOMPARE(fetch(head, nullptr, secondPort), QByteArray("head bytes"));
    // fetch() turns an error into an empty array, so comparing with one means the server did not
    // hand the file out.
    QCOMPARE(fetch(QStringLiteral("/upload/stray.png"), nullptr, secondPort), QByteArray());
    QCOMPARE(fetch(QStringLiteral("/upload/90_link.png"), nullptr, secondPort), QByteArray());
    // A new upload takes an address of its own; the kept ones keep their bytes.
    const QString later = upload(QStringLiteral("message/pic_1_u2021010001_iOS.png"), "later bytes", secondPort);
    QVERIFY(!later.isEmpty());
    // The new server has to know which addresses are taken, although it gave out none of them
    // itself. The file name is the same as the first picture's on purpose.
    QVERIFY(later != picture && later != head);
    QCOMPARE(fetch(later, nullptr, secondPort), QByteArray("later bytes"));
    QCOMPARE(fetch(picture, nullptr, secondPort), png);
    stop(second);
}

// Names that point out of the folder, by dots, backslashes or a leading slash, and names that are
// no names at all. Some come in the save path, others in the file part.
void TestCampusSim::uploadNamesStayInTheirFolder_data()
{
    QTest::addColumn<QString>("savePath");
    QTest::addColumn<QString>("partFileName");
    QTest::newRow("parent folders in the save path") << "message/../../outside.png" << "fileName";
    QTest::newRow("a save path that climbs first") << "../../HEAD_IMG/../outside.png" << "fileName";
    QTest::newRow("backslashes") << "message/..\\..\\outside.png" << "fileName";
    QTest::newRow("a name of two dots") << "HEAD_IMG/.." << "fileName";
    // The save path ends at the folder, so no name is left in it. The upload is accepted all the
    // same and gets an address.
    QTest::newRow("no name") << "HEAD_IMG/" << "fileName";
    QTest::newRow("the file part's name climbs") << "message" << "../../outside.png";
    QTest::newRow("an absolute file part name") << "message" << "/tmp/outside.png";
}

// The server takes each of these uploads but stores it under a name of its own making. The test
// compares the list of files on disk before and after, which shows a file in a wrong place even if
// the returned address looks right.
void TestCampusSim::uploadNamesStayInTheirFolder()
{
    QFETCH(QString, savePath);
    QFETCH(QString, partFileName);
    // One server with an uploads folder serves every row.
    if (m_keptSim.state() == QProcess::NotRunning) {
        // The port is noted before the start and stays valid for the later rows, since the server
        // goes on running until cleanupTestCase.
        m_keptPort = freePort();
        QVERIFY(startSim(m_keptSim, m_keptPort, {QStringLiteral("--uploads"), m_keptRoot.filePath(QStringLiteral("files"))}));
    }
    // Lists the whole temporary folder and not just "files" below it, so a file that climbed out
    // of the uploads but not out of the temporary folder is seen too. Hidden files and special
    // entries are included; the paths are relative and sorted, so two lists can be compared.
    const auto written = [this] {
        QStringList paths;
        QDirIterator files(m_keptRoot.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (files.hasNext())
            paths.append(QDir(m_keptRoot.path()).relativeFilePath(files.next()));
        paths.sort();
        return paths;
    };
    // Holds the files of the earlier rows as well, because they share the folder.
    QStringList expected = written();
    const QString url = upload(savePath, "bytes", m_keptPort, partFileName);
    QVERIFY(!url.isEmpty());
    // Read back through the address first: the upload must be usable and not merely harmless.
    QCOMPARE(fetch(url, nullptr, m_keptPort), QByteArray("bytes"));
    // The one file written is the upload's, right inside its folder of the kept files.
    expected.append(QStringLiteral("files") + url);
    // Sorted again after the addition, as written() sorts its own list. The new entry is "files"
    // and the address, for instance "files/upload/...", so the address has to match the place on
    // disk.
    expected.sort();
    QCOMPARE(written(), expected);
}

// Returns the changes after the given version; "1" is where the sample starts, so the default
// shows what the tests have changed since then. "0" brings the whole directory. Removed rows are
// in the list too, marked "D" in OPERATE.
QVariantList TestCampusSim::directoryRows(const QString &userId, const QString &since)
{
    const QVariantMap reply
        = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), since}}, userId);
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
        .value(QStringLiteral("updates")).toList();
}

// The server answers with an event and a detail in the data. The request as a whole succeeds even
// for a ticket it cannot use, so tests look at the event.
QVariantMap TestCampusSim::scanAs(const QString &userId, const QString &ticket)
{
    return call(QStringLiteral("scan"), {{QStringLiteral("ticket"), ticket}, {QStringLiteral("senderId"), userId}},
                userId);
}

namespace {
// Finds a directory row by its key. Groups have their id as the key; a member's row has
// viewer_member_group and a friend's owner_friend_Friend, so the tests can build the key they look
// for.
QVariantMap rowWithKey(const QVariantList &rows, const QString &pk)
{
    for (const QVariant &r : rows)
        if (r.toMap().value(QStringLiteral("PK_ID")).toString() == pk)
            return r.toMap();
    return {};
}
}

// The first test to change the directory. It makes a group, lets a member add another, and checks
// the rows that users get for it. The versions "1" and "2" written out below hold only while no
// earlier test changes the directory.
void TestCampusSim::groupsAreMadeAndGrow()
{
    const QString maker = QStringLiteral("u2023040002");
    // A unit's id and an unknown id name nobody and are left out.
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040004,u2023040003,xyu_wx,nobody,u2023040002,")}}, maker);
    QVERIFY(succeeded(made));
    // The id is made by the server; the later steps use it as it was given.
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    QVERIFY(groupId.startsWith(QStringLiteral("usergrp_")));

    const QVariantList rows = directoryRows(maker);
    const QVariantMap group = rowWithKey(rows, groupId);
    // The request gave no name, so the server made one from the names of the three members. The
    // two ids that stand for no user have left no trace in it.
    QCOMPARE(group.value(QStringLiteral("NAME")).toString(), QStringLiteral("叶舟、魏然、程诗"));
    QCOMPARE(group.value(QStringLiteral("REF_ID")).toString(), QStringLiteral("usergrp"));
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Group"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    // Member rows are kept per viewer: the key begins with the maker, then comes the member, then
    // the group. The maker has a row for himself too.
    for (const char *member : {"u2023040002", "u2023040003", "u2023040004"})
        QVERIFY(!rowWithKey(rows, QStringLiteral("%1_%2_%3").arg(maker, QLatin1String(member), groupId)).isEmpty());
    // Making the group took the directory from version 1 to 2: there are rows after 1 and none
    // after 2.
    QVERIFY(directoryRows(maker, QStringLiteral("2")).isEmpty());

    // A member adds; members already there, the requester among them, are skipped.
    QVERIFY(succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040005,u2023040002,u2023040003,")},
         {QStringLiteral("groupId"), groupId}}, QStringLiteral("u2023040003"))));
    // Read by the user who was just added. For him the group is new, so his changes after version
    // 2 have to bring it along with its older members.
    const QVariantList grown = directoryRows(QStringLiteral("u2023040005"), QStringLiteral("2"));
    QVERIFY(!rowWithKey(grown, groupId).isEmpty());
    int members = 0;
    for (const QVariant &r : grown)
        members += r.toMap().value(QStringLiteral("REF_ID")).toString() == groupId ? 1 : 0;
    // Three members from the start and one added: the two ids that were members already must not
    // be counted twice.
    QCOMPARE(members, 4);

    // Refused: someone outside the group, an unknown group, a group of nobody else.
    QVERIFY(!succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040006,")}, {QStringLiteral("groupId"), groupId}},
        QStringLiteral("u2023040006"))));
    // The requester is a real user, so it is the unknown group that makes this one fail.
    QVERIFY(!succeeded(call(QStringLiteral("addGrpMember"),
        {{QStringLiteral("userIds"), QStringLiteral("u2023040006,")}, {QStringLiteral("groupId"), QStringLiteral("usergrp_none")}},
        maker)));
    // With the unit and the maker's own id left out nobody remains, and a group needs someone
    // besides its maker.
    QVERIFY(!succeeded(call(QStringLiteral("createGrp"), {{QStringLiteral("userIds"), QStringLiteral("xyu_wx,u2023040002,")}},
                            maker)));
}

// Makes a discussion group (type "3") the way the member picker does and checks who hears of it:
// the other members by a push or at their check-in, the maker not at all.
void TestCampusSim::discussionGroupsAreMadeAndAnnounced()
{
    const QString maker = QStringLiteral("u2023040003");
    const QString other = QStringLiteral("u2023040005");
    auto member = inbox(other);
    QVERIFY(member);
    QTRY_VERIFY(member->subscribed());
    // Asks for the whole directory just to learn its present version. Earlier tests have raised
    // it, so no fixed number can be used from here on.
    const QString before = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                                maker).value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                               .value(QStringLiteral("version")).toString();
    // Confirms that the version is the newest, so the rows found later come from the group alone.
    QVERIFY(directoryRows(maker, before).isEmpty());

    // The five keys the member picker sends; the requester's own id comes last.
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("groupType"), QStringLiteral("3")},
         {QStringLiteral("userIds"), QStringLiteral("%1,u2023040004,%2,").arg(other, maker)},
         {QStringLiteral("groupName"), QString()},
         {QStringLiteral("groupTags"), QString()},
         {QStringLiteral("toMountGroupId"), QString()}}, maker);
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();

    // A new directory version brings the group and its three members.
    const QVariantList rows = directoryRows(maker, before);
    const QVariantMap group = rowWithKey(rows, groupId);
    // Type "3" makes a "Chat" row; the ordinary groups have "Group" in this place.
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Chat"));
    QCOMPARE(group.value(QStringLiteral("TYPE")).toString(), QStringLiteral("O"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    // The maker's row has "1" and the other member's "0", so this column differs from viewer to
    // viewer. ordinaryGroupsWithLabelsAndParents finds the same for its groups.
    QCOMPARE(group.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("1"));
    QCOMPARE(rowWithKey(directoryRows(other, before), groupId).value(QStringLiteral("HAS_CHILD")).toString(),
             QStringLiteral("0"));
    // Members are the rows whose REF_ID is the group. Their ids are sorted, since the order of the
    // rows is not promised.
    QStringList members;
    for (const QVariant &r : rows)
        if (r.toMap().value(QStringLiteral("REF_ID")).toString() == groupId)
            members.append(r.toMap().value(QStringLiteral("ID")).toString());
    members.sort();
    // The expected ids are written in ascending order to match the sorted list: they end in 3, 4
    // and 5.
    QCOMPARE(members, (QStringList{maker, QStringLiteral("u2023040004"), other}));

    // The other members are told by a "createGrp" command; the requester is not.
    const auto announcement = [&groupId](const QVariantList &records) {
        // Matches the command by its name and by the group's id in detail; messages of other tests
        // may lie on the same topic. Unlike the changes to a group, this detail is the bare id.
        for (const QVariant &r : records) {
            const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == QLatin1String("createGrp")
                && content.value(QStringLiteral("detail")).toString() == groupId)
                return content;
        }
        return QVariantMap();
    };
    QTRY_VERIFY(!announcement(member->records()).isEmpty());
    QCOMPARE(announcement(member->records()).value(QStringLiteral("messageType")).toString(), QStringLiteral("cmd"));
    // Nobody sends a receipt, so a check-in shows all that is still waiting for the user, the
    // pushed messages included.
    const auto pending = [this](const QString &userId) {
        return call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, userId)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    };
    // This member had no inbox open and still gets the announcement, at the next check-in.
    QVERIFY(!announcement(pending(QStringLiteral("u2023040004"))).isEmpty());
    QVERIFY(announcement(pending(maker)).isEmpty());
}

// Walks through the kinds of ticket a QR code can hold: a group, a user, an app, and a text that
// is none of them. Each is scanned twice where that matters, since the second time there is
// nothing left to do.
void TestCampusSim::scannedTicketsAreCarriedOut()
{
    const auto dataOf = [](const QVariantMap &reply) { return reply.value(QStringLiteral("data")).toMap(); };
    // The event tells what the scan did: "joinGroup", "becomeFriend", "subscribeApp", "success"
    // when it was so already, "failed" when the ticket is of no use.
    const auto eventOf = [&dataOf](const QVariantMap &reply) {
        return dataOf(reply).value(QStringLiteral("event")).toString();
    };
    const QString scanner = QStringLiteral("u2023040006");

    // A group's own QR code, read off its picture, joins the group.
    QVERIFY(!succeeded(call(QStringLiteral("getJoinGrpQrCode"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1001")}},
                            scanner)));
    // The same request as the refused one, now from a member of the group: the code is given to
    // members alone.
    const QVariantMap code = call(QStringLiteral("getJoinGrpQrCode"),
                                  {{QStringLiteral("groupId"), QStringLiteral("usergrp_1001")}}, QStringLiteral("u20100006"));
    QVERIFY(succeeded(code));
    QImage picture;
    QVERIFY(picture.loadFromData(fetch(dataOf(code).value(QStringLiteral("qrCodeSrc")).toString()), "PNG"));
    ZBarImageScanner zbar;
    // The application's own scanner reads the served picture, so the code has to be readable and
    // not just look right.
    const QList<ZBarSymbol> symbols = zbar.scanImage(picture);
    QCOMPARE(symbols.size(), 1);
    QCOMPARE(symbols.first().data, QStringLiteral("XYU-GROUP:usergrp_1001"));
    // The ticket is passed on as it was read off the picture, which ties the server's drawing to
    // the server's reading.
    QVariantMap joined = scanAs(scanner, symbols.first().data);
    QCOMPARE(eventOf(joined), QStringLiteral("joinGroup"));
    QCOMPARE(dataOf(joined).value(QStringLiteral("detail")).toString(), QStringLiteral("已加入群组星园摄影协会"));
    QVERIFY(!rowWithKey(directoryRows(scanner), QStringLiteral("usergrp_1001")).isEmpty());
    // The user is a member by now, so nothing is joined and the plain "success" comes back.
    QCOMPARE(eventOf(scanAs(scanner, symbols.first().data)), QStringLiteral("success"));

    // A user's code makes friends, once.
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:u2021030003"))), QStringLiteral("becomeFriend"));
    // The scanner's own side of the friendship: owner first, then the friend.
    QVERIFY(!rowWithKey(directoryRows(scanner), QStringLiteral("u2023040006_u2021030003_Friend")).isEmpty());
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:u2021030003"))), QStringLiteral("success"));
    // One's own code makes no friend.
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-USER:") + scanner)), QStringLiteral("failed"));

    // An app's code, served by the server, subscribes the app for this user only.
    QImage appCode;
    QVERIFY(appCode.loadFromData(fetch(QStringLiteral("/qrcode/PUB_canteen.png")), "PNG"));
    // value(0) gives an empty symbol when nothing was read, so a picture without a code fails the
    // comparison and does not crash the test.
    QCOMPARE(zbar.scanImage(appCode).value(0).data, QStringLiteral("XYU-APP:PUB_canteen"));
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-APP:PUB_canteen"))), QStringLiteral("subscribeApp"));
    // Reads whether a user follows the app, from that user's own list. An empty string means the
    // app is missing from the list, which differs from "0", not followed.
    const auto canteenStatus = [this](const QString &user) {
        const QVariantList apps = call(QStringLiteral("queryApps"), {{QStringLiteral("1"), QStringLiteral("1")}}, user)
                                      .value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList();
        for (const QVariant &a : apps)
            if (a.toMap().value(QStringLiteral("appId")) == QStringLiteral("PUB_canteen"))
                return a.toMap().value(QStringLiteral("subscribeStatus")).toString();
        return QString();
    };
    QCOMPARE(canteenStatus(scanner), QStringLiteral("1"));
    // Another user's list is asked to show that the scan changed one user's choice and not the app
    // itself.
    QCOMPARE(canteenStatus(QStringLiteral("u2023040005")), QStringLiteral("0"));
    QCOMPARE(eventOf(scanAs(scanner, QStringLiteral("XYU-APP:PUB_canteen"))), QStringLiteral("success"));

    // Anything else fails with a word; scanning for someone else is refused.
    const QVariantMap unknown = scanAs(scanner, QStringLiteral("https://example.invalid/join"));
    // Two levels: the command was carried out (true in the head), but the ticket led to nothing
    // ("failed" as the event). The application can therefore show the detail to the user.
    QVERIFY(succeeded(unknown));
    QCOMPARE(eventOf(unknown), QStringLiteral("failed"));
    QVERIFY(!dataOf(unknown).value(QStringLiteral("detail")).toString().isEmpty());
    // Here the ticket's form is right and the sender is not the signed-in user, so the command
    // itself is refused and there is no event.
    QVERIFY(!succeeded(call(QStringLiteral("scan"),
        {{QStringLiteral("ticket"), QStringLiteral("XYU-USER:u20010001")}, {QStringLiteral("senderId"), QStringLiteral("u20010001")}},
        scanner)));
}

namespace {
// Takes a single record, as it stands in a push or a check-in, and gives its inner map with
// sender, receiver and text.
QVariantMap contentOf(const QVariant &record)
{
    return record.toMap().value(QStringLiteral("content")).toMap();
}
// The list of messages in the answer to a check-in or a history query; empty if the answer has
// none.
QVariantList msgOf(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
}
}

// After a sign-in the server sends the user a set of sample messages. The test checks that each
// kind is there, including one from a person whom no directory lists.
void TestCampusSim::signInBringsTheSampleChats()
{
    const QString user = QStringLiteral("u2021010001");
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    // Version "0" asks for the whole directory too, because the last part of the test searches it
    // for the visitor.
    const QVariantMap params{{QStringLiteral("msgClientId"), QStringLiteral("tzm_") + user},
                             {QStringLiteral("AddressBookVersion"), QStringLiteral("0")},
                             {QStringLiteral("USER_PASSWORD"), kPassword},
                             {QStringLiteral("appVersion"), QStringLiteral("1.9996")}};
    QVariantList records;
    // The samples may take a moment to arrive, so the check-in is repeated until there are at
    // least seven. The assignment inside the condition keeps the last answer for the checks that
    // follow; without a receipt the messages come again each time.
    QTRY_VERIFY((records = call(QStringLiteral("checkIn"), params, user)
                               .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList())
                    .size() >= 7);
    // Boils each message down to a short word: an article message to the number of its articles
    // ("news1", "news3"), the others to type and sender ("url:PUB_jwtz").
    QStringList kinds;
    QString insCode;
    for (const QVariant &r : records) {
        const QVariantMap c = contentOf(r);
        const QString media = c.value(QStringLiteral("mediaType")).toString();
        if (media == QLatin1String("news"))
            kinds << QStringLiteral("news%1").arg(
                c.value(QStringLiteral("news")).toMap().value(QStringLiteral("Articles")).toList().size());
        else
            kinds << media + QLatin1Char(':') + c.value(QStringLiteral("senderId")).toString();
        if (media == QLatin1String("sign"))
            insCode = c.value(QStringLiteral("insCode")).toString();
        // Whatever else lies waiting, it has to be addressed to this user.
        QCOMPARE(c.value(QStringLiteral("receiverId")).toString(), user);
    }
    // At least these six kinds; further messages, also those of earlier tests, do no harm. On
    // failure the text lists what did come.
    for (const QString &kind : {QStringLiteral("news1"), QStringLiteral("news3"), QStringLiteral("url:PUB_jwtz"),
                                QStringLiteral("sign:PUB_jwtz"), QStringLiteral("text:u20199901"),
                                QStringLiteral("text:u2021010002")})
        QVERIFY2(kinds.contains(kind), qPrintable(kind + QStringLiteral(" missing from ") + kinds.join(',')));
    QVERIFY(!insCode.isEmpty());
    // The visitor is in nobody's directory.
    const QVariantList rows = call(QStringLiteral("checkIn"), params, user)
                                  .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                                  .value(QStringLiteral("updates")).toList();
    // An empty directory would pass the next loop without checking a single row.
    QVERIFY(!rows.isEmpty());
    for (const QVariant &row : rows)
        QVERIFY(row.toMap().value(QStringLiteral("ID")).toString() != QLatin1String("u20199901"));
}

// Covers the two lookups a chat needs for a sender it does not know: a person by user id and an
// account by app id. An unknown id is refused in both.
void TestCampusSim::strangersAndAccountsAreLookedUp()
{
    const QString user = QStringLiteral("u2021010001");
    const QVariantMap found = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), QStringLiteral("u20199901")}}, user);
    QVERIFY(succeeded(found));
    const QVariantMap person = found.value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
    QCOMPARE(person.value(QStringLiteral("userId")).toString(), QStringLiteral("u20199901"));
    QCOMPARE(person.value(QStringLiteral("userName")).toString(), QStringLiteral("欧阳修远"));
    QCOMPARE(person.value(QStringLiteral("dept")).toString(), QStringLiteral("文学院"));
    // These keys have to be present, even if empty, since the application reads them from the
    // answer.
    for (const char *key : {"type", "sex", "headImg", "qp", "nj", "className", "profName", "friendRange"})
        QVERIFY2(person.contains(QLatin1String(key)), key);
    QVERIFY(!succeeded(call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), QStringLiteral("u0")}}, user)));

    const QVariantMap app = call(QStringLiteral("getAppById"), {{QStringLiteral("appId"), QStringLiteral("PUB_xyzn")}}, user)
                                .value(QStringLiteral("data")).toMap().value(QStringLiteral("app")).toMap();
    QCOMPARE(app.value(QStringLiteral("appName")).toString(), QStringLiteral("校园指南"));
    // "1" in the account's record; the value travels as text like the rest.
    QCOMPARE(app.value(QStringLiteral("disableChat")).toString(), QStringLiteral("1"));
    QVERIFY(!succeeded(call(QStringLiteral("getAppById"), {{QStringLiteral("appId"), QStringLiteral("PUB_none")}}, user)));
}

// Walks a conversation backwards page by page, then checks who may read what. A page ends just
// before the timestamp it is asked with, and its records run from old to new.
void TestCampusSim::historyComesInPagesOfTwenty()
{
    const QString user = QStringLiteral("u2021010001");
    const QString peer = QStringLiteral("u2021010002");
    QString timestamp;
    QList<int> pages;
    QStringList seen;
    // Four rounds are expected. The fifth is there so that a server that never runs out gives a
    // wrong count instead of an endless loop.
    for (int page = 0; page < 5; ++page) {
        const QVariantMap reply = call(QStringLiteral("queryHisMessage"),
            {{QStringLiteral("receiverId"), peer}, {QStringLiteral("senderId"), user}, {QStringLiteral("timestamp"), timestamp}},
            user);
        QVERIFY(succeeded(reply));
        const QVariantList records = msgOf(reply);
        // Noted before the loop can end, so the last, empty page stands in the list as 0.
        pages.append(int(records.size()));
        if (records.isEmpty())
            break;
        QString previous;
        for (const QVariant &r : records) {
            const QString time = r.toMap().value(QStringLiteral("update_time")).toString();
            // Strictly earlier than the page before, or a message would come twice. The first
            // round has no timestamp to compare with.
            QVERIFY(timestamp.isEmpty() || time < timestamp);
            QVERIFY(previous <= time); // oldest first
            previous = time;
            seen.append(r.toMap().value(QStringLiteral("id")).toString());
            const QVariantMap c = contentOf(r);
            const QStringList pair{c.value(QStringLiteral("senderId")).toString(), c.value(QStringLiteral("receiverId")).toString()};
            // Both people have to be in each record, in either direction; messages with others do
            // not belong here.
            QVERIFY(pair.contains(user) && pair.contains(peer));
        }
        // The page's oldest record is its first one, and its time is the limit for the next page.
        timestamp = records.first().toMap().value(QStringLiteral("update_time")).toString();
    }
    // 45 sample lines (and what earlier tests sent between the two): two full pages,
    // the rest, then nothing.
    QCOMPARE(pages.size(), 4);
    QCOMPARE(pages.mid(0, 2), (QList<int>{20, 20}));
    // 45 lines fill two pages of 20 and leave 5. Messages of earlier tests between the same two
    // users may add to that, hence the range instead of a number.
    QVERIFY(pages.at(2) >= 5 && pages.at(2) < 20);
    QCOMPARE(pages.last(), 0);
    // removeDuplicates returns how many it took out, so 0 means that no id came on two pages.
    QCOMPARE(seen.removeDuplicates(), 0);
    // Only one's own conversations, and a group's only to its members.
    QVERIFY(!succeeded(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), peer}, {QStringLiteral("senderId"), QStringLiteral("u2021010003")}, {QStringLiteral("timestamp"), QString()}},
        user)));
    // Here the sender is the signed-in user, but not a member of the group, and so gets no history
    // of it.
    QVERIFY(!succeeded(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")}, {QStringLiteral("senderId"), QStringLiteral("u2021010003")},
         {QStringLiteral("timestamp"), QString()}},
        QStringLiteral("u2021010003"))));
    QVERIFY(succeeded(send(user, {{QStringLiteral("messageType"), QStringLiteral("p2g")},
                                  {QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")},
                                  {QStringLiteral("groupId"), QStringLiteral("usergrp_1001")},
                                  {QStringLiteral("text"), QStringLiteral("周末外拍")}})));
    // Read by another member than the one who wrote, since a group's history belongs to all of its
    // members.
    const QVariantList group = msgOf(call(QStringLiteral("queryHisMessage"),
        {{QStringLiteral("receiverId"), QStringLiteral("usergrp_1001")}, {QStringLiteral("senderId"), QStringLiteral("u2021010002")},
         {QStringLiteral("timestamp"), QString()}},
        QStringLiteral("u2021010002")));
    // The one message sent above. No other test may write to this group before this point.
    QCOMPARE(group.size(), 1);
    QCOMPARE(contentOf(group.first()).value(QStringLiteral("text")).toString(), QStringLiteral("周末外拍"));
}

// The two sides know a message by different ids. The sender gets back the local id he gave it, so
// his own copy can be matched; the receiver gets the server's id.
void TestCampusSim::ownMessagesComeBackUnderTheirLocalId()
{
    const QString from = QStringLiteral("u2022020001");
    const QString to = QStringLiteral("u2022020002");
    const QVariantMap sent = send(from, {{QStringLiteral("messageType"), QStringLiteral("p2p")},
                                         {QStringLiteral("receiverId"), to},
                                         {QStringLiteral("text"), QStringLiteral("作业交了吗")}});
    QVERIFY(succeeded(sent));
    // Asks for the newest page of the conversation as seen by user. Records run from old to new,
    // so last() is the message just sent.
    const auto history = [this](const QString &user, const QString &other) {
        return msgOf(call(QStringLiteral("queryHisMessage"),
            {{QStringLiteral("receiverId"), other}, {QStringLiteral("senderId"), user}, {QStringLiteral("timestamp"), QString()}},
            user));
    };
    // send() puts "local_1" into waitSendId, and that is what comes back here.
    QCOMPARE(history(from, to).last().toMap().value(QStringLiteral("id")).toString(), QStringLiteral("local_1"));
    // The receiver has it under the server's own id.
    const QString serverId = history(to, from).last().toMap().value(QStringLiteral("id")).toString();
    QVERIFY(serverId.startsWith(QLatin1String("sim_")));
}

// Covers what a chat with an account needs: the menu, the event of a pressed button with the
// account's answer, and the receipt of a mass message.
void TestCampusSim::accountMenusEventsAndReceipts()
{
    const QString user = QStringLiteral("u2023040001");
    const QVariantMap menu = call(QStringLiteral("queryMenus"), {{QStringLiteral("public_id"), QStringLiteral("PUB_jwtz")}}, user)
                                 .value(QStringLiteral("data")).toMap().value(QStringLiteral("menu")).toMap();
    const QVariantList buttons = menu.value(QStringLiteral("button")).toList();
    QCOMPARE(buttons.size(), 3);
    // The three buttons stand for the three forms: one that sends an event and has a key, one that
    // opens a page and has a url, one that holds further buttons.
    QCOMPARE(buttons.at(0).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("click"));
    QCOMPARE(buttons.at(1).toMap().value(QStringLiteral("type")).toString(), QStringLiteral("view"));
    QVERIFY(!buttons.at(2).toMap().value(QStringLiteral("sub_button")).toList().isEmpty());
    // The url is a path of this server, so fetch() can read the page directly.
    QVERIFY(fetch(buttons.at(1).toMap().value(QStringLiteral("url")).toString()).contains("<html"));

    const auto box = inbox(user);
    QVERIFY(box);
    QTRY_VERIFY(box->subscribed());
    // The key is read from the menu, so the event sent is one the account knows.
    const QString key = buttons.at(0).toMap().value(QStringLiteral("key")).toString();
    QVERIFY(succeeded(call(QStringLiteral("sendEvent"),
        {{QStringLiteral("eventType"), QStringLiteral("CLICK")}, {QStringLiteral("eventKey"), key},
         {QStringLiteral("senderId"), user}, {QStringLiteral("publicId"), QStringLiteral("PUB_jwtz")}},
        user)));
    // The account's answer; a group message of an earlier test may still reach this
    // user's topic meanwhile.
    const auto answerOf = [&box] {
        // Looks for the sender instead of taking the first record, and gives an empty map until
        // the answer is there.
        for (const QVariant &r : box->records())
            if (contentOf(r).value(QStringLiteral("senderId")).toString() == QLatin1String("PUB_jwtz"))
                return contentOf(r);
        return QVariantMap();
    };
    QTRY_VERIFY(!answerOf().isEmpty());
    const QVariantMap answer = answerOf();
    QCOMPARE(answer.value(QStringLiteral("senderId")).toString(), QStringLiteral("PUB_jwtz"));
    // Just the beginning is compared; the rest of the timetable's text is left to the sample data.
    QVERIFY(answer.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("本周课表")));
    // An event in another user's name is refused.
    QVERIFY(!succeeded(call(QStringLiteral("sendEvent"),
        {{QStringLiteral("eventType"), QStringLiteral("CLICK")}, {QStringLiteral("eventKey"), key},
         {QStringLiteral("senderId"), QStringLiteral("u2021010001")}, {QStringLiteral("publicId"), QStringLiteral("PUB_jwtz")}},
        user)));

    // The underscore is needed because "signed" is a word of the language.
    const QVariantMap signed_ = call(QStringLiteral("signMass"), {{QStringLiteral("massId"), QStringLiteral("MASS_20240902_001")}}, user);
    QVERIFY(succeeded(signed_));
    QCOMPARE(signed_.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // The same command with an unknown message id, so the receipt is checked against the messages
    // that exist.
    QVERIFY(!succeeded(call(QStringLiteral("signMass"), {{QStringLiteral("massId"), QStringLiteral("MASS_none")}}, user)));
}

void TestCampusSim::relationListsOfTheSampleAccounts_data()
{
    QTest::addColumn<QString>("userId");
    QTest::newRow("teacher") << "u20080005";
    QTest::newRow("student") << "u2021010001";
}

// Counts the user's relations by kind, straight from the directory rows, and asks for at least one
// of each. This keeps the sample data rich enough for the screens that list them.
void TestCampusSim::relationListsOfTheSampleAccounts()
{
    QFETCH(QString, userId);
    QHash<QString, int> members;
    int groups = 0, chats = 0;
    for (const QVariant &v : directoryRows(userId, QString())) {
        const QVariantMap row = v.toMap();
        const QString pk = row.value(QStringLiteral("PK_ID")).toString();
        // The user's own relation rows have a key that begins with the user id, and REF_ID then
        // names the relation. Rows of TYPE "O" are left out.
        if (pk.startsWith(userId + QLatin1Char('_')) && row.value(QStringLiteral("TYPE")).toString() != QLatin1String("O"))
            ++members[row.value(QStringLiteral("REF_ID")).toString()];
        // The comparison gives a bool, which adds 1 or 0.
        groups += row.value(QStringLiteral("ORG_TYPE")).toString() == QLatin1String("Group");
        chats += row.value(QStringLiteral("ORG_TYPE")).toString() == QLatin1String("Chat");
    }
    // The name of the relation is the failure text, so a missing kind is named at once.
    for (const char *relation : {"Friend", "Classmate", "Workmate", "Roommate", "Teacher", "Instructor",
                                 "ClassStudent", "InstruStudent"})
        QVERIFY2(members.value(QLatin1String(relation)) > 0, relation);
    QVERIFY(groups >= 2);
    QVERIFY(chats >= 2);
}

// The rows show the two rules of the search: a number has to match as a whole, while a part of a
// name is enough. Quotes and percent signs have no special meaning.
void TestCampusSim::findUser_data()
{
    QTest::addColumn<QString>("keyword");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("staff number") << "20080005" << QStringList{"u20080005"};
    QTest::newRow("student number") << "2021010001" << QStringList{"u2021010001"};
    QTest::newRow("part of a number") << "2008000" << QStringList();
    QTest::newRow("part of a name") << "林" << QStringList{"u2021010001"};
    QTest::newRow("whole name") << "刘洋" << QStringList{"u20080005"};
    QTest::newRow("a quote is a character") << "林'" << QStringList();
    QTest::newRow("a percent sign is a character") << "%" << QStringList();
    // An empty keyword finds nobody, not everybody.
    QTest::newRow("empty") << "" << QStringList();
}

// Runs each keyword and compares the ids, order included. The request itself succeeds even when
// nobody is found; an empty list is a normal answer.
void TestCampusSim::findUser()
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
    // One row is enough to check the fields of a person, so the details are tied to that keyword.
    if (keyword == QLatin1String("2021010001")) {
        const QVariantMap person = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("users")).toList()
                                       .first().toMap();
        QCOMPARE(person.value(QStringLiteral("userName")).toString(), QStringLiteral("林晓"));
        QCOMPARE(person.value(QStringLiteral("type")).toString(), QStringLiteral("S"));
        QCOMPARE(person.value(QStringLiteral("dept")).toString(), QStringLiteral("计算机学院"));
        QCOMPARE(person.value(QStringLiteral("profName")).toString(), QStringLiteral("计算机科学与技术"));
        QVERIFY(!person.value(QStringLiteral("headImg")).toString().isEmpty());
        // Contact details are not part of a search result. Whether a viewer may see them at all is
        // the subject of linkInfoFollowsTheChoice.
        QVERIFY(!person.contains(QStringLiteral("phone")));
        QVERIFY(!person.contains(QStringLiteral("email")));
    }
    // Without a user there is no session, and the search is refused for each of the keywords.
    QVERIFY(!succeeded(call(QStringLiteral("findUser"), {{QStringLiteral("keyword"), keyword}})));
}

// Compares small pages with one large page of the same search: cut at the right places, the small
// ones must give the same names in the same order.
void TestCampusSim::searchGrpPages()
{
    const auto page = [this](const QString &name, const QString &pageNo, const QString &size) {
        const QVariantMap reply = call(QStringLiteral("searchGrp"),
            {{QStringLiteral("groupType"), QStringLiteral("1,2")}, {QStringLiteral("groupName"), name},
             {QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), size}}, QStringLiteral("u20080005"));
        QStringList names;
        for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("grps")).toList())
            names.append(v.toMap().value(QStringLiteral("groupName")).toString());
        // A refused search returns a marker, which tells it apart from a page that is simply
        // empty. Both occur below.
        return succeeded(reply) ? names : QStringList{QStringLiteral("<failed>")};
    };
    // Groups the user is not in are found too; discussion groups ("3") are not asked for.
    const QStringList all = page(QStringLiteral("星园"), QStringLiteral("1"), QStringLiteral("10"));
    QVERIFY(all.contains(QStringLiteral("星园围棋社")));
    QVERIFY(all.contains(QStringLiteral("星园志愿者协会")));
    // Four hits are needed so that two full pages of two can be compared.
    QVERIFY(all.size() >= 4);
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("1"), QStringLiteral("2")), all.mid(0, 2));
    // Page 2 at two per page starts at index 2: (2 - 1) * 2.
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("2"), QStringLiteral("2")), all.mid(2, 2));
    // A page past the end is empty and not an error.
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("99"), QStringLiteral("2")), QStringList());
    QCOMPARE(page(QStringLiteral("讨论组"), QStringLiteral("1"), QStringLiteral("10")), QStringList());
    // Pages count from 1, so "0" is refused, and so is a page number that is no number.
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("0"), QStringLiteral("10")), QStringList{"<failed>"});
    QCOMPARE(page(QStringLiteral("星园"), QStringLiteral("x"), QStringLiteral("10")), QStringList{"<failed>"});
}

// One user shows a six-digit code, the other types it in, and both become friends. The test also
// tries an outdated code, the user's own, and the same code a second time.
void TestCampusSim::faceToFaceCodesMakeFriends()
{
    const QString shower = QStringLiteral("u2023040003");
    const QString typer = QStringLiteral("u2021030006");
    auto showerBox = inbox(shower);
    auto typerBox = inbox(typer);
    QVERIFY(showerBox && typerBox);
    QTRY_VERIFY(showerBox->subscribed() && typerBox->subscribed());
    // The command answers with a sentence for the user, in success and in failure; the head says
    // "true" either way, so the sentence is what gets compared.
    const auto info = [](const QVariantMap &reply) {
        return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("resultInfo")).toString();
    };

    const QVariantMap first = call(QStringLiteral("createFriendNumber"), {}, shower);
    const QString oldCode = first.value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    // A second request replaces the first code, which is then of no use any more.
    const QVariantMap created = call(QStringLiteral("createFriendNumber"), {}, shower);
    QVERIFY(succeeded(created));
    const QString code = created.value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{6}$")).match(code).hasMatch());

    // Only the newest code of a user counts; one's own code makes no friend.
    if (oldCode != code)
        QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), oldCode}}, typer)),
                 QStringLiteral("验证码错误或已过期"));
    // Tried before the code is used by the other user, so it is still fresh and the refusal comes
    // from the user being its owner.
    QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, shower)),
             QStringLiteral("不能添加自己为好友"));

    const QVariantMap made = call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, typer);
    QVERIFY(succeeded(made));
    QCOMPARE(info(made), QStringLiteral("已添加程诗为好友"));
    // The friendship has two rows, one for each side, with owner and friend swapped.
    QVERIFY(!rowWithKey(directoryRows(typer), QStringLiteral("%1_%2_Friend").arg(typer, shower)).isEmpty());
    QVERIFY(!rowWithKey(directoryRows(shower), QStringLiteral("%1_%2_Friend").arg(shower, typer)).isEmpty());
    // Both hear of it.
    const auto becameFriend = [](const QVariantList &records, const QString &other) {
        // Looks for a "becomeFriend" command whose detail names the other person. The detail is
        // the bare user id here.
        for (const QVariant &r : records) {
            const QVariantMap c = r.toMap().value(QStringLiteral("content")).toMap();
            if (c.value(QStringLiteral("businessId")) == QStringLiteral("becomeFriend")
                && c.value(QStringLiteral("detail")) == other && c.value(QStringLiteral("messageType")) == QStringLiteral("cmd"))
                return true;
        }
        return false;
    };
    // Both topics were subscribed before the code was typed in, so neither push can have been
    // missed.
    QTRY_VERIFY(becameFriend(showerBox->records(), typer));
    QTRY_VERIFY(becameFriend(typerBox->records(), shower));
    // The code still leads to its owner, but the two are friends by now, and the answer says so.
    QCOMPARE(info(call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), code}}, typer)),
             QStringLiteral("你和程诗已经是好友"));
}

// After five wrong tries the server stops looking at the codes of this user for a while. The user
// must not be one who types codes in another test, since the count belongs to him.
void TestCampusSim::faceToFaceWrongCodesAreLimited()
{
    const QString shower = QStringLiteral("u2023040005");
    const QString guesser = QStringLiteral("u2022020005");
    const QString code = call(QStringLiteral("createFriendNumber"), {}, shower)
                             .value(QStringLiteral("data")).toMap().value(QStringLiteral("number")).toString();
    // Picks a number that is certain to differ from the real code: "000000", or "000001" in case
    // the code is "000000" itself.
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    const auto validate = [this, &guesser](const QString &number) {
        return call(QStringLiteral("validateFriendNumber"), {{QStringLiteral("number"), number}}, guesser)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("resultInfo")).toString();
    };
    // The empty code counts as the first try; the loop, from 1 to 4, adds four more and makes
    // five.
    QCOMPARE(validate(QString()), QStringLiteral("验证码错误或已过期"));
    for (int i = 1; i < 5; ++i)
        QCOMPARE(validate(wrong), QStringLiteral("验证码错误或已过期"));
    // The sixth try is refused, the right code included.
    QCOMPARE(validate(code), QStringLiteral("验证码错误次数过多，请稍后再试"));
    // The last try held the right code, so the missing row proves that the refusal also kept the
    // friendship from being made.
    QVERIFY(rowWithKey(directoryRows(guesser), QStringLiteral("%1_%2_Friend").arg(guesser, shower)).isEmpty());
}

// The sample's web application is there to try out the bridge between pages and application. The
// test checks that its pages still contain the calls.
void TestCampusSim::sampleWebApplicationAndItsPages()
{
    const QVariantMap reply = call(QStringLiteral("queryApps"), {}, QStringLiteral("u2021030001"));
    QVariantMap service;
    // Looks the app up in the list a user gets, as the application would, and leaves service empty
    // if it is missing; the next check then fails.
    for (const QVariant &app : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (app.toMap().value(QStringLiteral("appId")) == QStringLiteral("PUB_service"))
            service = app.toMap();
    QCOMPARE(service.value(QStringLiteral("type")).toString(), QStringLiteral("3"));
    const QString indexUrl = service.value(QStringLiteral("indexUrl")).toString();
    // The address has both words in it, for the application to deal with when it opens the page.
    QVERIFY(indexUrl.contains(QStringLiteral("REAL_USER_ID")));
    QVERIFY(indexUrl.contains(QStringLiteral("LOGIN_PWD")));

    // The start page calls every bridge command and shows the answers.
    const QByteArray page = fetch(indexUrl.section(QLatin1Char('?'), 0, 0));
    // The page is searched for the text of each call. The command is also the failure message, so
    // a missing one is named.
    for (const char *command : {"objc:callLoaclPhoto", "objc:passChoosedAddress:", "objc:callTelApplication:",
                                "objc:showiOSProgress", "objc:closeiOSProgress", "objc:tzmGetLocation",
                                "function uploadImage", "function tzmGetLocationCallback", "function tzmShakeCallback",
                                "/connect/oauth2/authorize"})
        QVERIFY2(page.contains(command), command);
    QVERIFY(fetch(QStringLiteral("/articles/campus-news.html")).contains("objc:tzmGetLocation"));

    // The authorize address shows the REMARK it received, as text.
    const QByteArray authorized
        = fetch(QStringLiteral("/connect/oauth2/authorize?appid=PUB_service&REMARK=%3Cb%3Eabc%3C%2Fb%3E"));
    // The escapes in the address stand for "<b>abc</b>". The page has to show the characters, so
    // they appear in its source as entities.
    QVERIFY(authorized.contains("&lt;b&gt;abc&lt;/b&gt;"));
    // The raw tag must not be in the page, where the browser would act on it.
    QVERIFY(!authorized.contains("<b>abc"));
    QVERIFY(fetch(QStringLiteral("/connect/oauth2/authorize?appid=PUB_service")).contains("没有收到 REMARK"));
}

// Despite its name, pageSize is a number of pages: 1 gives 10 articles, 2 gives 20. Past the end
// comes what there is, 24 news and 16 reports.
void TestCampusSim::articlesComeByPage_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("pageSize");
    QTest::addColumn<int>("count"); // -1: refused
    QTest::newRow("news, one page") << "queryNews" << "1" << 10;
    QTest::newRow("news, two pages") << "queryNews" << "2" << 20;
    QTest::newRow("news, more than there are") << "queryNews" << "9" << 24;
    QTest::newRow("reports, one page") << "queryReports" << "1" << 10;
    QTest::newRow("reports, two pages") << "queryReports" << "2" << 16;
    QTest::newRow("no pages") << "queryNews" << "0" << -1;
    // Not a digit, and so refused like zero.
    QTest::newRow("not a number") << "queryReports" << "二" << -1;
}

// Asks for news or reports, counts them, and opens the picture and the page of the first one.
void TestCampusSim::articlesComeByPage()
{
    QFETCH(QString, command);
    QFETCH(QString, pageSize);
    QFETCH(int, count);
    // Asked before sign-in, as the tourist screen does.
    const QVariantMap reply = call(command, {{QStringLiteral("pageSize"), pageSize}});
    // The refused rows end here, as they have no list to look at.
    if (count < 0) {
        QVERIFY(!succeeded(reply));
        return;
    }
    QVERIFY(succeeded(reply));
    const QVariantList articles = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("articles")).toList();
    QCOMPARE(articles.size(), count);
    const QVariantMap first = articles.first().toMap();
    QVERIFY(!first.value(QStringLiteral("Title")).toString().isEmpty());
    QVERIFY(!first.value(QStringLiteral("Description")).toString().isEmpty());
    // The picture comes from the campus, the page from the server's other name.
    const QUrl picture(first.value(QStringLiteral("PicUrl")).toString());
    QCOMPARE(picture.host(), QStringLiteral("127.0.0.1"));
    // The path begins with "/fe", which fetch() adds itself, so its three characters are cut off:
    // "/fe/a.png" becomes "/a.png".
    QVERIFY(fetch(picture.path().mid(3)).startsWith("\x89PNG"));
    const QUrl page(first.value(QStringLiteral("Url")).toString());
    // The page is served by the same process on the same port, but under the name "localhost", so
    // to a browser it is another host than the pictures'.
    QCOMPARE(page.host(), QStringLiteral("localhost"));
    QCOMPARE(page.port(), int(m_simPort));
    // The title is searched in its escaped form, because that is how it stands in the HTML.
    QVERIFY(fetch(page.path().mid(3)).contains(first.value(QStringLiteral("Title")).toString().toHtmlEscaped().toUtf8()));
    // Later pages start with the earlier ones.
    const QVariantMap again = call(command, {{QStringLiteral("pageSize"), QStringLiteral("1")}});
    // The list grows at its end: the first article is the same however many pages are asked for.
    QCOMPARE(again.value(QStringLiteral("data")).toMap().value(QStringLiteral("articles")).toList().first(),
             articles.first());
}

namespace {
// Finds an app in any answer that carries an apps list, that of queryApps or that of a sign-in. An
// unknown id gives an empty map, whose fields then read as empty strings.
QVariantMap appOf(const QVariantMap &reply, const QString &appId)
{
    for (const QVariant &app : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (app.toMap().value(QStringLiteral("appId")).toString() == appId)
            return app.toMap();
    return {};
}

// One entry of the list that setHomeApps takes. Both sort and isHome are texts; the flag has to be
// "1" or "0".
QVariantMap homeEntry(const QString &appId, const QString &sort, const QString &isHome)
{
    return {{QStringLiteral("appId"), appId}, {QStringLiteral("sort"), sort}, {QStringLiteral("isHome"), isHome}};
}
} // namespace

// A user's choice of home apps is stored for that user. The test changes two apps and then looks
// at them, at an app it did not name, and at another user's list.
void TestCampusSim::homeAppsAreKeptPerUser()
{
    const QString user = QStringLiteral("u2022020004");
    const QVariantMap reply = call(QStringLiteral("setHomeApps"),
                                   {{QStringLiteral("apps"), QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("1")),
                                                                          homeEntry(QStringLiteral("PUB_jwtz"), QStringLiteral("0"), QStringLiteral("0"))}}},
                                   user);
    QVERIFY(succeeded(reply));
    const QVariantMap mine = call(QStringLiteral("queryApps"), {}, user);
    QCOMPARE(appOf(mine, QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(), QStringLiteral("1001"));
    QCOMPARE(appOf(mine, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
    // An app that was not in the list keeps the place the sample gave it.
    QCOMPARE(appOf(mine, QStringLiteral("PUB_library")).value(QStringLiteral("userSort")).toString(), QStringLiteral("3"));
    // The next sign-in brings the same; another user keeps the sample's.
    const QVariantMap signedIn = call(QStringLiteral("loginCheck"), {{QStringLiteral("USER_NAME"), QStringLiteral("2022020004")},
                                                                      {QStringLiteral("USER_PASSWORD"), kPassword}});
    // The apps also come with the sign-in, so that answer has to carry the changed flag as well.
    QCOMPARE(appOf(signedIn, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
    const QVariantMap other = call(QStringLiteral("queryApps"), {}, QStringLiteral("u2022020005"));
    QCOMPARE(appOf(other, QStringLiteral("PUB_jwtz")).value(QStringLiteral("isHome")).toString(), QStringLiteral("1"));
    // The sample's own place for this app, which shows that the change did not reach the shared
    // list.
    QCOMPARE(appOf(other, QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(), QStringLiteral("4"));
}

// Each row is a list the server must refuse: an unknown app, a wrong flag, a value that is no
// list, and a list whose entry is no object.
void TestCampusSim::homeAppsRefuse_data()
{
    QTest::addColumn<QVariant>("apps");
    // The first entry is a valid change and the second is not. The list has to be checked as a
    // whole before anything is stored.
    QTest::newRow("an unknown app") << QVariant(QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("1")),
                                                             homeEntry(QStringLiteral("PUB_none"), QStringLiteral("1002"), QStringLiteral("1"))});
    QTest::newRow("another flag") << QVariant(QVariantList{homeEntry(QStringLiteral("PUB_card"), QStringLiteral("1001"), QStringLiteral("yes"))});
    QTest::newRow("not a list") << QVariant(QStringLiteral("PUB_card"));
    QTest::newRow("an entry that is no object") << QVariant(QVariantList{QStringLiteral("PUB_card")});
}

// Sends a bad list and makes sure that none of it was applied.
void TestCampusSim::homeAppsRefuse()
{
    QFETCH(QVariant, apps);
    const QString user = QStringLiteral("u2022020006");
    QVERIFY(!succeeded(call(QStringLiteral("setHomeApps"), {{QStringLiteral("apps"), apps}}, user)));
    // Nothing of the list was kept.
    QCOMPARE(appOf(call(QStringLiteral("queryApps"), {}, user), QStringLiteral("PUB_card")).value(QStringLiteral("userSort")).toString(),
             QStringLiteral("4"));
    // An empty list without a user; here it is the missing session that counts.
    QVERIFY(!succeeded(call(QStringLiteral("setHomeApps"), {{QStringLiteral("apps"), QVariantList()}})));
}

// The sample promises a certain picture of the home page: twelve followed accounts, six of them on
// it, two of these with unread messages. A change of the sample data has to keep these numbers.
void TestCampusSim::sampleAccountsAndTheirUnreadMessages()
{
    const QString user = QStringLiteral("u2021030002");
    const QVariantList apps = call(QStringLiteral("queryApps"), {}, user).value(QStringLiteral("data")).toMap()
                                  .value(QStringLiteral("apps")).toList();
    QSet<QString> home;
    int subscribed = 0;
    for (const QVariant &v : apps) {
        const QVariantMap app = v.toMap();
        // An app that is not followed is listed too, so it has to be skipped before counting.
        if (app.value(QStringLiteral("subscribeStatus")).toString() != QLatin1String("1"))
            continue;
        ++subscribed;
        if (app.value(QStringLiteral("isHome")).toString() == QLatin1String("1"))
            home.insert(app.value(QStringLiteral("appId")).toString());
    }
    // Exact numbers, so this user must not follow or leave an account in an earlier test.
    QCOMPARE(subscribed, 12);
    QCOMPARE(home.size(), 6);
    // Signed in, the user finds messages from two of the home apps at the check-in.
    QVERIFY(!signIn(QStringLiteral("2021030002")).isEmpty());
    QSet<QString> homeSenders;
    // The block is run again on each try, with a new check-in, until the messages have come. The
    // set is kept outside it, so senders found in one round still count in the next.
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, user)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList()) {
            const QVariantMap content = record.toMap().value(QStringLiteral("content")).toMap();
            const QString sender = content.value(QStringLiteral("senderId")).toString();
            // Messages from people, or from accounts that are not on the home page, do not count.
            if (content.value(QStringLiteral("receiverId")).toString() == user && home.contains(sender))
                homeSenders.insert(sender);
        }
        return homeSenders.size() == 2;
    }());
}


namespace {
// Reads one app from the user's list, with the user's own values for following, receiving, place
// and home flag.
QVariantMap ownApp(const QVariantMap &reply, const QString &appId)
{
    for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("apps")).toList())
        if (v.toMap().value(QStringLiteral("appId")).toString() == appId)
            return v.toMap();
    return {};
}

// The two ids that following and leaving an account need. setMsgReceiveFlag takes the same pair
// and a flag beside it.
QVariantMap following(const QString &appId, const QString &userId)
{
    return {{QStringLiteral("publicId"), appId}, {QStringLiteral("userId"), userId}};
}

// "true" when the command took effect; empty when the answer has no such value, as for a refusal.
QString resultOf(const QVariantMap &reply)
{
    return reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString();
}
} // namespace

// Takes one account from not followed to the home page and back, and watches the four values that
// change on the way.
void TestCampusSim::followingAndTheHomeFlagPerUser()
{
    const QString user = QStringLiteral("u2021010008");
    const QString canteen = QStringLiteral("PUB_canteen"); // not followed in the sample
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, user), canteen).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("0"));
    // Only a followed app goes on the home page.
    QVERIFY(!succeeded(call(QStringLiteral("updateSingleAppHomeStatus"),
                            {{QStringLiteral("appId"), canteen}, {QStringLiteral("sort"), QStringLiteral("1007")},
                             {QStringLiteral("isHome"), QStringLiteral("1")}},
                            user)));
    // Following comes first: the same request for the home page that was refused above is accepted
    // after it.
    const QVariantMap followed = call(QStringLiteral("subscribe"), following(canteen, user), user);
    QVERIFY(succeeded(followed));
    QCOMPARE(resultOf(followed), QStringLiteral("true"));
    QVERIFY(succeeded(call(QStringLiteral("updateSingleAppHomeStatus"),
                           {{QStringLiteral("appId"), canteen}, {QStringLiteral("sort"), QStringLiteral("1007")},
                            {QStringLiteral("isHome"), QStringLiteral("1")}},
                           user)));
    QVariantMap app = ownApp(call(QStringLiteral("queryApps"), {}, user), canteen);
    QCOMPARE(app.value(QStringLiteral("subscribeStatus")).toString(), QStringLiteral("1"));
    // Nobody asked for this value; following an account switches its messages on.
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
    // Leaving the account also takes it off the home page, though no request said so. Otherwise an
    // app that is not followed could stay there.
    QCOMPARE(app.value(QStringLiteral("isHome")).toString(), QStringLiteral("0"));
}

// Requests about accounts that must be refused: made for another user, about an unknown account,
// or with an unknown flag.
void TestCampusSim::accountRequestsRefuse_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QVariantMap>("data");
    const QString user = QStringLiteral("u2021010010");
    const QString other = QStringLiteral("u2021010008");
    QTest::newRow("subscribe for another user") << "subscribe" << following(QStringLiteral("PUB_canteen"), other);
    QTest::newRow("unsubscribe for another user") << "unsubscribe" << following(QStringLiteral("PUB_jwtz"), other);
    QTest::newRow("subscribe an unknown app") << "subscribe" << following(QStringLiteral("PUB_none"), user);
    // One map serves two rows. First the flag is valid and the user is someone else; then the user
    // is right and the flag is not. Each row thus has a single reason to be refused.
    QVariantMap flag = following(QStringLiteral("PUB_jwtz"), other);
    flag.insert(QStringLiteral("flag"), QStringLiteral("0"));
    QTest::newRow("receive flag for another user") << "setMsgReceiveFlag" << flag;
    flag.insert(QStringLiteral("userId"), user);
    flag.insert(QStringLiteral("flag"), QStringLiteral("off"));
    QTest::newRow("another receive flag") << "setMsgReceiveFlag" << flag;
    QTest::newRow("history of an unknown app") << "queryAppHisMass" << QVariantMap{{QStringLiteral("publicId"), QStringLiteral("PUB_none")}};
}

void TestCampusSim::accountRequestsRefuse()
{
    QFETCH(QString, command);
    QFETCH(QVariantMap, data);
    const QString user = QStringLiteral("u2021010010");
    // The complete answer is kept, so the comparison after the refused request covers each app and
    // each value in it.
    const QVariantMap before = call(QStringLiteral("queryApps"), {}, user);
    QVERIFY(!succeeded(call(command, data, user)));
    // Nothing changed for anyone, and no session, no answer.
    QCOMPARE(call(QStringLiteral("queryApps"), {}, user), before);
    // The same request without a user. It has to fail for each row, whatever else is wrong with
    // it.
    QVERIFY(!succeeded(call(command, data)));
}

// An account under test can be followed by the users it names as testers. The sample names one,
// and the test tries him and someone else.
void TestCampusSim::testApplicationsAreFollowedByTheirTestUsersOnly()
{
    const QString underTest = QStringLiteral("PUB_xgzx"); // "debugUser": "2021010001"
    const QString stranger = QStringLiteral("u2021030004");
    QVERIFY(!succeeded(call(QStringLiteral("subscribe"), following(underTest, stranger), stranger)));
    // The refused request has to leave no mark in the list.
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, stranger), underTest).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("0"));
    const QString tester = QStringLiteral("u2021010001");
    QCOMPARE(resultOf(call(QStringLiteral("subscribe"), following(underTest, tester), tester)), QStringLiteral("true"));
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, tester), underTest).value(QStringLiteral("subscribeStatus")).toString(),
             QStringLiteral("1"));
}

// A user who switches an account's messages off still follows it, but gets none of its mass
// messages at the next sign-in.
void TestCampusSim::switchedOffAccountsPushNoMassMessages()
{
    const QString user = QStringLiteral("u2021030005");
    QVariantMap flag = following(QStringLiteral("PUB_jwtz"), user);
    flag.insert(QStringLiteral("flag"), QStringLiteral("0"));
    const QVariantMap reply = call(QStringLiteral("setMsgReceiveFlag"), flag, user);
    QCOMPARE(resultOf(reply), QStringLiteral("true"));
    // The flag is read back before the sign-in, so a failure below points at the sending and not
    // at the switch.
    QCOMPARE(ownApp(call(QStringLiteral("queryApps"), {}, user), QStringLiteral("PUB_jwtz")).value(QStringLiteral("isReceive")).toString(),
             QStringLiteral("0"));
    QVERIFY(!signIn(QStringLiteral("2021030005")).isEmpty());
    // Collects the senders over all the tries. Waiting for another account's message first is what
    // gives the check for the missing one its meaning: the messages have been sent by then.
    QSet<QString> senders;
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, user)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList())
            senders.insert(record.toMap().value(QStringLiteral("content")).toMap().value(QStringLiteral("senderId")).toString());
        return senders.contains(QStringLiteral("PUB_xyzn"));
    }());
    // This is the account that was switched off; the two others show that the rest still comes.
    QVERIFY(!senders.contains(QStringLiteral("PUB_jwtz")));
    QVERIFY(senders.contains(QStringLiteral("PUB_news")));
}

// An account's page lists the mass messages it has sent. They have the form of a push, so the
// application can show them with the code it uses for chats.
void TestCampusSim::pastMassMessagesOfAnAccount()
{
    const QString user = QStringLiteral("u2021010010");
    const QVariantMap reply = call(QStringLiteral("queryAppHisMass"), {{QStringLiteral("publicId"), QStringLiteral("PUB_news")}}, user);
    QVERIFY(succeeded(reply));
    const QVariantList msgs = reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("msgs")).toList();
    QVERIFY(msgs.size() >= 5);
    QString last;
    QSet<QString> kinds;
    for (const QVariant &v : msgs) {
        const QVariantMap record = v.toMap();
        const QVariantMap content = record.value(QStringLiteral("content")).toMap();
        QVERIFY(!record.value(QStringLiteral("id")).toString().isEmpty());
        QCOMPARE(content.value(QStringLiteral("senderId")).toString(), QStringLiteral("PUB_news"));
        // The message went out to many, but the record names the user who asks, like a push would.
        QCOMPARE(content.value(QStringLiteral("receiverId")).toString(), user);
        // In push form, oldest first.
        const QString time = record.value(QStringLiteral("update_time")).toString();
        // Equal times are allowed, since two messages may share one.
        QVERIFY(time >= last);
        last = time;
        kinds.insert(content.value(QStringLiteral("mediaType")).toString());
    }
    // An exact set of three kinds: each has to occur, and no other may.
    QCOMPARE(kinds, (QSet<QString>{QStringLiteral("text"), QStringLiteral("news"), QStringLiteral("picture")}));
    // Their pictures and pages are served.
    for (const QVariant &v : msgs) {
        // A picture that cannot be loaded gives a null image, also when the address does not
        // exist, as fetch() then returns nothing.
        const QVariantMap content = v.toMap().value(QStringLiteral("content")).toMap();
        if (content.value(QStringLiteral("mediaType")).toString() == QLatin1String("picture"))
            QVERIFY(!QImage::fromData(fetch(content.value(QStringLiteral("url")).toString())).isNull());
    }
}

// Takes one group through its life: made, renamed, given a picture, silenced, left by a member and
// dissolved. At each step the refused attempts come first, then the accepted one, then the
// directory rows and the messages it causes.
void TestCampusSim::userGroupsAreRenamedSilencedLeftAndDissolved()
{
    const QString maker = QStringLiteral("u2023040006");
    const QString member = QStringLiteral("u2023040005");
    const QString leaver = QStringLiteral("u2023040004");
    const QString outsider = QStringLiteral("u2022020004");
    // One member listens from the beginning, so the inbox holds the message of each step; told()
    // picks the one that is wanted.
    auto box = inbox(member);
    QVERIFY(box);
    QTRY_VERIFY(box->subscribed());
    const QVariantMap made = call(QStringLiteral("createGrp"),
        {{QStringLiteral("userIds"), QStringLiteral("%1,%2,u2023040001,").arg(member, leaver)}}, maker);
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    // The whole directory is asked for, but just its version is used. Taken before a step, it lets
    // directoryRows show what that step has changed.
    const auto versionNow = [this, &maker] {
        return call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}},
                    maker).value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
            .value(QStringLiteral("version")).toString();
    };
    const auto desc = [](const QVariantMap &reply) {
        return reply.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString();
    };
    // The detail of these commands is a list with commas, with the group in second place: in
    // ",usergrp_x,name" section 1 is "usergrp_x". The last match is returned, so of several the
    // newest counts.
    const auto told = [&groupId](const QVariantList &records, const QString &business) {
        QVariantMap found;
        for (const QVariant &r : records) {
            const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == business
                && content.value(QStringLiteral("detail")).toString().section(QLatin1Char(','), 1, 1) == groupId)
                found = content;
        }
        return found;
    };
    const auto pending = [this](const QString &userId) {
        return call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, userId)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("msg")).toList();
    };
    // The key of a member's row as viewer sees it; the same member has another key in each
    // viewer's directory.
    const auto memberKey = [&groupId](const QString &viewer, const QString &who) {
        return QStringLiteral("%1_%2_%3").arg(viewer, who, groupId);
    };

    // Renaming: the creator alone, and not to blanks.
    const QString v1 = versionNow();
    const QVariantMap rename{{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupName"), QStringLiteral("新名字")}};
    // A plain member, so it is the missing right that makes this one fail: the same values are
    // accepted from the maker below.
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"), rename, member)));
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("groupName"), QStringLiteral("   ")}}, maker)));
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpName"),
        {{QStringLiteral("groupId"), QStringLiteral("usergrp_none")}, {QStringLiteral("groupName"), QStringLiteral("x")}},
        maker)));
    // None of the refused requests may have raised the version, or clients would fetch changes
    // that do not exist.
    QCOMPARE(versionNow(), v1);
    QVERIFY(succeeded(call(QStringLiteral("updateGrpName"), rename, maker)));
    QVERIFY(versionNow() != v1);
    QCOMPARE(rowWithKey(directoryRows(member, v1), groupId).value(QStringLiteral("NAME")).toString(),
             QStringLiteral("新名字"));
    // The push arrives on its own time, after the answer to the rename, so it is waited for.
    QTRY_VERIFY(!told(box->records(), QStringLiteral("updateGrpName")).isEmpty());
    QCOMPARE(told(box->records(), QStringLiteral("updateGrpName")).value(QStringLiteral("detail")).toString(),
             QStringLiteral(",%1,新名字").arg(groupId));
    // The maker knows what he did; the message goes to the others.
    QVERIFY(told(pending(maker), QStringLiteral("updateGrpName")).isEmpty());

    // A new picture: the creator alone, and only a file the server holds.
    const QString picture = upload(QStringLiteral("HEAD_IMG/pic_9_u2023040006_iOS.png"), "jpeg bytes");
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), picture}}, member)));
    // The right user, but an address no upload has received, as with a user's own picture.
    QVERIFY(!succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), QStringLiteral("/HEAD_IMG/none.png")}},
        maker)));
    // Read after the refused attempts, so the row found next belongs to the accepted change.
    const QString v2 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("updateGrpHeadImg"),
        {{QStringLiteral("groupId"), groupId}, {QStringLiteral("headImg"), picture}}, maker)));
    QCOMPARE(rowWithKey(directoryRows(member, v2), groupId).value(QStringLiteral("HEAD_IMG")).toString(), picture);

    // Silencing: members only; it shows in the member's own rows.
    const auto notify = [&](const QString &flag, const QString &who) {
        // Takes the flag as text: "0" silences the group for who, "1" switches it on again.
        return call(QStringLiteral("updateUsrGrpNotifyStatus"),
                    {{QStringLiteral("isNotify"), flag}, {QStringLiteral("groupId"), groupId}}, who);
    };
    const QVariantMap silenced = notify(QStringLiteral("0"), member);
    QVERIFY(succeeded(silenced));
    QCOMPARE(silenced.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(),
             QStringLiteral("true"));
    QVERIFY(!succeeded(notify(QStringLiteral("0"), outsider)));
    QVERIFY(!succeeded(notify(QStringLiteral("2"), member)));
    // The whole directory is read as each user sees it: the member has "0" and the maker still
    // "1", so silencing is a matter of the single user.
    QCOMPARE(rowWithKey(directoryRows(member, QStringLiteral("0")), groupId).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("0"));
    QCOMPARE(rowWithKey(directoryRows(maker, QStringLiteral("0")), groupId).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));

    // Leaving: not the creator, not an outsider.
    const QVariantMap exitData{{QStringLiteral("groupId"), groupId}};
    // The maker cannot leave; for him there is dissolving. The answer has to explain that, hence
    // the check of its text.
    const QVariantMap creatorExit = call(QStringLiteral("exitGrp"), exitData, maker);
    QVERIFY(!succeeded(creatorExit));
    QVERIFY(!desc(creatorExit).isEmpty());
    QVERIFY(!succeeded(call(QStringLiteral("exitGrp"), exitData, outsider)));
    const QString v3 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("exitGrp"), exitData, leaver)));
    // What the leaver's client has to remove: the group itself and the rows of its members, each
    // marked "D".
    const QVariantList leaverRows = directoryRows(leaver, v3);
    QCOMPARE(rowWithKey(leaverRows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
    QCOMPARE(rowWithKey(leaverRows, memberKey(leaver, member)).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("D"));
    const QVariantList stayerRows = directoryRows(member, v3);
    // For those who stay the group lives on, so its row comes as an update ("U") while the
    // leaver's row is marked "D".
    QCOMPARE(rowWithKey(stayerRows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("U"));
    QCOMPARE(rowWithKey(stayerRows, memberKey(member, leaver)).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("D"));
    QTRY_VERIFY(!told(box->records(), QStringLiteral("exitGrp")).isEmpty());
    // He is no longer a member, so a second try is refused.
    QVERIFY(!succeeded(call(QStringLiteral("exitGrp"), exitData, leaver)));

    // Dissolving: the creator alone; then the group is found no more.
    QVERIFY(!succeeded(call(QStringLiteral("dropGrp"), exitData, member)));
    // Read after the refused attempt of a plain member and before the group goes.
    const QString v4 = versionNow();
    QVERIFY(succeeded(call(QStringLiteral("dropGrp"), exitData, maker)));
    QTRY_VERIFY(!told(box->records(), QStringLiteral("dropGrp")).isEmpty());
    QCOMPARE(told(box->records(), QStringLiteral("dropGrp")).value(QStringLiteral("detail")).toString(),
             QStringLiteral(",%1").arg(groupId));
    // As with the rename, the one who acts is not told.
    QVERIFY(told(pending(maker), QStringLiteral("dropGrp")).isEmpty());
    // The user who had left before is among the viewers: his changes, too, show the group and the
    // maker's row as removed.
    for (const QString &viewer : {maker, member, leaver}) {
        const QVariantList rows = directoryRows(viewer, v4);
        QCOMPARE(rowWithKey(rows, groupId).value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
        QCOMPARE(rowWithKey(rows, memberKey(viewer, maker)).value(QStringLiteral("OPERATE")).toString(),
                 QStringLiteral("D"));
    }
    // Once dissolved, the group is unknown to each of these commands, even for its maker.
    QVERIFY(!succeeded(call(QStringLiteral("dropGrp"), exitData, maker)));
    QVERIFY(!succeeded(call(QStringLiteral("getJoinGrpQrCode"), exitData, maker)));
    QVERIFY(!succeeded(notify(QStringLiteral("1"), member)));
}

// ---- Group information and invitations -------------------------------------------------

void TestCampusSim::groupInformationForMembersAndStrangers()
{
    // A member of the organisation's group that is asked for first. The function goes on to a
    // unit's group chat and to groups the user does not belong to, since each follows rules of its
    // own.
    const QString student = QStringLiteral("u2021010001");
    const QVariantMap info = call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("orggrp_3001")}}, student);
    QVERIFY(succeeded(info));
    const QVariantMap group = info.value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap();
    // The maker's id is given to members; the labels come as names with commas between them.
    QCOMPARE(group.value(QStringLiteral("createUser")).toString(), QStringLiteral("u2021010002"));
    QCOMPARE(group.value(QStringLiteral("groupTags")).toString(), QStringLiteral("编程,音乐"));
    // Only members learn the creator; unknown groups are refused.
    QVERIFY(!succeeded(call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("orggrp_3001")}},
                            QStringLiteral("u20100006"))));
    // A member of other groups asks for one that does not exist: refused, not answered with an
    // empty group.
    QVERIFY(!succeeded(call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("nogroup")}}, student)));

    // An organisation unit's group chat: anybody reads it; nobody made it, nobody leaves it.
    for (const QString &viewer : {student, QStringLiteral("u20100006")}) {
        const QVariantMap unit = call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                                      viewer);
        QVERIFY(succeeded(unit));
        // Asked by two users, and both have to get the same answer, since a unit's chat does not
        // depend on who looks.
        const QVariantMap unitGroup = unit.value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap();
        QCOMPARE(unitGroup.value(QStringLiteral("groupName")).toString(), QStringLiteral("计算机学院"));
        // Nobody has made the group, so no maker is named. The application can tell from this that
        // there is nobody who could dissolve it.
        QCOMPARE(unitGroup.value(QStringLiteral("createUser")).toString(), QString());
        QCOMPARE(unitGroup.value(QStringLiteral("groupTags")).toString(), QString());
        QCOMPARE(unitGroup.value(QStringLiteral("memberCount")).toString(), QStringLiteral("23"));
    }
    const QVariantMap leaving = call(QStringLiteral("exitGrp"), {{QStringLiteral("groupId"), QStringLiteral("xyu_cs")}}, student);
    QVERIFY(!succeeded(leaving));
    // The words differ from those of other refusals, as they tell the user why a unit's group
    // cannot be left.
    QCOMPARE(leaving.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("组织机构的群组不能退出"));
    // Whoever sees it may silence it; it shows in that user's own rows only.
    const QVariantMap silenced = call(QStringLiteral("updateUsrGrpNotifyStatus"),
                                      {{QStringLiteral("isNotify"), QStringLiteral("0")}, {QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                                      student);
    QVERIFY(succeeded(silenced));
    QCOMPARE(silenced.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // Both users read the unit's row from a full load. The first sees it silenced and the second
    // does not.
    QCOMPARE(rowWithKey(directoryRows(student, QStringLiteral("0")), QStringLiteral("xyu_cs")).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("0"));
    QCOMPARE(rowWithKey(directoryRows(QStringLiteral("u20100006"), QStringLiteral("0")), QStringLiteral("xyu_cs"))
                 .value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));
    // Switched on again, which puts the sample's state back and checks the way back as well.
    QVERIFY(succeeded(call(QStringLiteral("updateUsrGrpNotifyStatus"),
                           {{QStringLiteral("isNotify"), QStringLiteral("1")}, {QStringLiteral("groupId"), QStringLiteral("xyu_cs")}},
                           student)));
    QCOMPARE(rowWithKey(directoryRows(student, QStringLiteral("0")), QStringLiteral("xyu_cs")).value(QStringLiteral("IS_ACTIVATED")).toString(),
             QStringLiteral("1"));

    // Anybody learns a group's name, labels and managers.
    const QVariantMap strange = call(QStringLiteral("queryStrangeGrpInfo"),
                                     {{QStringLiteral("groupId"), QStringLiteral("usergrp_1004")}}, student)
                                    .value(QStringLiteral("data")).toMap();
    QCOMPARE(strange.value(QStringLiteral("userGroup")).toMap().value(QStringLiteral("groupName")).toString(),
             QStringLiteral("星园志愿者协会"));
    QCOMPARE(strange.value(QStringLiteral("userGroup")).toMap().value(QStringLiteral("groupTags")).toString(),
             QStringLiteral("旅行,音乐"));
    // Puts id and name of each manager into one text, so one comparison covers both and the order
    // too.
    QStringList admins;
    for (const QVariant &m : strange.value(QStringLiteral("members")).toList())
        admins.append(m.toMap().value(QStringLiteral("memberId")).toString() + QLatin1Char(' ')
                      + m.toMap().value(QStringLiteral("memberName")).toString());
    QCOMPARE(admins, (QStringList{QStringLiteral("u20010001 王建国"), QStringLiteral("u2022020003 彭琳")}));
    // Without administrators of its own, the creator manages it.
    const QVariantList creatorOnly = call(QStringLiteral("queryStrangeGrpInfo"),
                                          {{QStringLiteral("groupId"), QStringLiteral("usergrp_1005")}}, student)
                                         .value(QStringLiteral("data")).toMap().value(QStringLiteral("members")).toList();
    // This group names no managers, and exactly one is returned.
    QCOMPARE(creatorOnly.size(), 1);
    QCOMPARE(creatorOnly.first().toMap().value(QStringLiteral("memberId")).toString(), QStringLiteral("u20020008"));
}

// A request to join is passed on to someone who manages the group. The test reads it on that
// person's topic, then tries two requests that make no sense.
void TestCampusSim::applicationsReachTheManagers()
{
    const QString applicant = QStringLiteral("u2021010002");
    const QString manager = QStringLiteral("u20040010");
    const auto managerInbox = inbox(manager);
    QVERIFY(managerInbox);
    // Subscribed before the application is made, since the push follows at once.
    QTRY_VERIFY(managerInbox->subscribed());
    const QVariantMap reply = call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1006")}}, applicant);
    QVERIFY(succeeded(reply));
    // The answer brings directory information along, so the client can compare its version.
    QVERIFY(reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap().contains(QStringLiteral("version")));
    QTRY_VERIFY(!managerInbox->records().isEmpty());
    // The newest record on the topic is the application.
    const QVariantMap content = managerInbox->records().last().toMap().value(QStringLiteral("content")).toMap();
    QCOMPARE(content.value(QStringLiteral("businessId")).toString(), QStringLiteral("applyToJoinGrp"));
    // This detail is a JSON object written as text. It has to be parsed to get at the applicant
    // and the group.
    const QVariantMap detail = QJsonDocument::fromJson(content.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
    QCOMPARE(detail.value(QStringLiteral("userId")).toString(), applicant);
    QCOMPARE(detail.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_1006"));
    // Members and discussion groups take no applications.
    QVERIFY(!succeeded(call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_1006")}}, manager)));
    // The applicant is the one who was accepted above, so this refusal has to come from the kind
    // of group.
    QVERIFY(!succeeded(call(QStringLiteral("applyToJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_2004")}}, applicant)));
}

// The sample has an invitation waiting that arrives after a sign-in. It can be accepted once, and
// just in answer to the person who sent it.
void TestCampusSim::invitationsComeAtSignInAndAreAccepted()
{
    const QString student = QStringLiteral("u2021010001");
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    QVariantMap invitation;
    // Repeats the check-in until the invitation is among the messages. No receipt is sent, so it
    // does not matter how many rounds pass.
    QTRY_VERIFY([&] {
        const QVariantMap data = call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("1")}}, student)
                                     .value(QStringLiteral("data")).toMap();
        for (const QVariant &record : data.value(QStringLiteral("msg")).toList()) {
            const QVariantMap content = record.toMap().value(QStringLiteral("content")).toMap();
            if (content.value(QStringLiteral("businessId")).toString() == QLatin1String("sendJoinGrpRequest"))
                invitation = content;
        }
        return !invitation.isEmpty();
    }());
    // The detail names the group and the person who invites; both are needed for the acceptance.
    const QVariantMap detail = QJsonDocument::fromJson(invitation.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
    QCOMPARE(detail.value(QStringLiteral("groupId")).toString(), QStringLiteral("usergrp_1005"));
    QCOMPARE(detail.value(QStringLiteral("groupName")).toString(), QStringLiteral("星园围棋社"));
    QCOMPARE(detail.value(QStringLiteral("userId")).toString(), QStringLiteral("u20020008"));
    // The inviter is part of the request, so the server can check it against the invitation it has
    // stored.
    const auto accept = [&](const QString &inviter) {
        return call(QStringLiteral("acceptJoinGrpRequest"),
                    {{QStringLiteral("groupId"), QStringLiteral("usergrp_1005")}, {QStringLiteral("inviteUserId"), inviter}}, student);
    };
    QVERIFY(!succeeded(accept(QStringLiteral("u20100006")))); // nobody else invited
    QVERIFY(succeeded(accept(QStringLiteral("u20020008"))));
    // The new member's directory now has the group, as an added or changed row.
    QCOMPARE(rowWithKey(directoryRows(student), QStringLiteral("usergrp_1005")).value(QStringLiteral("OPERATE")).toString(),
             QStringLiteral("U"));
    // The accepted invitation is used up.
    QVERIFY(!succeeded(accept(QStringLiteral("u20020008")))); // once
}

// ---- friend requests, invitations and applications ----

namespace {
// Finds a command by its name, and by its sender if one is given, and returns the content. With an
// empty senderId the first one counts, whoever sent it.
QVariantMap recordOfBusiness(const QVariantList &records, const QString &business, const QString &senderId)
{
    for (const QVariant &r : records) {
        const QVariantMap content = r.toMap().value(QStringLiteral("content")).toMap();
        if (content.value(QStringLiteral("businessId")).toString() == business
            && (senderId.isEmpty() || content.value(QStringLiteral("senderId")).toString() == senderId))
            return content;
    }
    return {};
}
// For commands whose detail is JSON in a text. Others have a bare id there, such as
// "becomeFriend"; those are compared as text, because this would give an empty map.
QVariantMap detailOf(const QVariantMap &content)
{
    return QJsonDocument::fromJson(content.value(QStringLiteral("detail")).toString().toUtf8()).object().toVariantMap();
}
}

// Follows a friendship from the request to its end. It checks each step for both people: what the
// directory shows, who is told, and that no step can be done twice.
void TestCampusSim::friendRequestsAnsweredAndEnded()
{
    const QString asker = QStringLiteral("u2021030004");
    const QString receiver = QStringLiteral("u2021010005");
    // The greeting is the same each time; it comes back as the text of the message the receiver
    // gets.
    const auto request = [this](const QString &from, const QString &to) {
        return call(QStringLiteral("sendFriendReq"),
                    {{QStringLiteral("receiverId"), to}, {QStringLiteral("validateMsg"), QStringLiteral("你好，我是蔡琪")}},
                    from);
    };
    // All that is still waiting for the user. Version "0" brings the directory too, which is
    // ignored here.
    const auto pendingOf = [this](const QString &userId) {
        return msgOf(call(QStringLiteral("checkIn"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, userId));
    };
    QVERIFY(!succeeded(request(asker, asker)));
    // A range of "1" names neither kind: nobody may ask.
    const QVariantMap closed = request(asker, QStringLiteral("u2022020002"));
    QCOMPARE(closed.value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("对方暂未打开好友添加功能！"));
    // Nobody has asked yet, so there is nothing to accept.
    QVERIFY(!succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));

    const QVariantMap sent = request(asker, receiver);
    QVERIFY(succeeded(sent));
    QCOMPARE(sent.value(QStringLiteral("data")).toMap().value(QStringLiteral("result")).toString(), QStringLiteral("true"));
    // Searched by sender as well, since the sample sends friend requests of its own to some users.
    const QVariantMap asked = recordOfBusiness(pendingOf(receiver), QStringLiteral("friendValidate"), asker);
    QCOMPARE(asked.value(QStringLiteral("messageType")).toString(), QStringLiteral("cmd"));
    QCOMPARE(asked.value(QStringLiteral("text")).toString(), QStringLiteral("你好，我是蔡琪"));
    QCOMPARE(detailOf(asked).value(QStringLiteral("userId")).toString(), asker);
    QCOMPARE(detailOf(asked).value(QStringLiteral("userName")).toString(), QStringLiteral("蔡琪"));

    // The version before the friendship; the rows found after it must be those of this pair.
    const QString before = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, receiver)
                               .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                               .value(QStringLiteral("version")).toString();
    QVERIFY(succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));
    // The request was used up by the first acceptance.
    QVERIFY(!succeeded(call(QStringLiteral("addFriend"), {{QStringLiteral("friend_id"), asker}}, receiver)));
    // One acceptance makes a row for each of the two, with owner and friend swapped.
    QVERIFY(!rowWithKey(directoryRows(receiver, before), receiver + "_" + asker + "_Friend").isEmpty());
    QVERIFY(!rowWithKey(directoryRows(asker, before), asker + "_" + receiver + "_Friend").isEmpty());
    // The one who asked learns of the acceptance; the detail is the id of the new friend.
    QCOMPARE(recordOfBusiness(pendingOf(asker), QStringLiteral("becomeFriend"), QString())
                 .value(QStringLiteral("detail")).toString(), receiver);
    // Friends already: no second request.
    QVERIFY(!succeeded(request(asker, receiver)));

    // Ending it removes the rows on both sides, and tells the other.
    const QString friends = call(QStringLiteral("refreshAdBook"), {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, receiver)
                                .value(QStringLiteral("data")).toMap().value(QStringLiteral("txl")).toMap()
                                .value(QStringLiteral("version")).toString();
    // Ended by the one who had asked; either side may have been chosen for the test.
    QVERIFY(succeeded(call(QStringLiteral("delFriend"), {{QStringLiteral("friend_id"), receiver}}, asker)));
    QVERIFY(!succeeded(call(QStringLiteral("delFriend"), {{QStringLiteral("friend_id"), receiver}}, asker)));
    for (const auto &[owner, former] : {std::pair{asker, receiver}, std::pair{receiver, asker}}) {
        // Read from the version at which both were still friends, so the end shows as a row marked
        // "D". A client needs that row to take the friend out of its list.
        const QVariantMap gone = rowWithKey(directoryRows(owner, friends), owner + "_" + former + "_Friend");
        QCOMPARE(gone.value(QStringLiteral("OPERATE")).toString(), QStringLiteral("D"));
        // A whole load has no row to take out.
        QVERIFY(rowWithKey(directoryRows(owner, QStringLiteral("0")), owner + "_" + former + "_Friend").isEmpty());
    }
    // The other side is told by a command of its own, with the id of the person who ended it.
    QCOMPARE(recordOfBusiness(pendingOf(receiver), QStringLiteral("endFriendship"), QString())
                 .value(QStringLiteral("detail")).toString(), asker);
}

// A user chooses who may see phone and email. The test goes through the four choices and looks at
// the same profile as a friend, a member of a common group, a stranger and the user himself.
void TestCampusSim::linkInfoFollowsTheChoice()
{
    const QString person = QStringLiteral("u2023040001");
    const QString friendOf = QStringLiteral("u2021010002"); // also in a group with the person
    const QString groupMate = QStringLiteral("u2023040003");
    const QString stranger = QStringLiteral("u2021030003");
    // Asks whether the keys are there, not whether they have a value: a hidden entry is left out
    // of the answer.
    const auto seen = [this, &person](const QString &viewer) {
        const QVariantMap user = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), person}}, viewer)
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
        return user.contains(QStringLiteral("phone")) && user.contains(QStringLiteral("email"));
    };
    // Never chosen: shown to all.
    QVERIFY(seen(stranger));
    // Expected views per choice: "0" hides from all three, "1" shows to the friend, "2" and "3" to
    // the friend and the group mate. The stranger sees nothing in any of them, though he did
    // before a choice was made.
    const struct { const char *state; bool friendSees, mateSees, strangerSees; } cases[] = {
        {"0", false, false, false}, {"1", true, false, false}, {"2", true, true, false}, {"3", true, true, false}};
    for (const auto &c : cases) {
        QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("linkInfoState"), QLatin1String(c.state)}},
                               person)));
        // The choice itself is visible to the stranger, even where the contact details are not.
        const QVariantMap user = call(QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), person}}, stranger)
                                     .value(QStringLiteral("data")).toMap().value(QStringLiteral("user")).toMap();
        QCOMPARE(user.value(QStringLiteral("linkInfoState")).toString(), QLatin1String(c.state));
        QCOMPARE(seen(friendOf), c.friendSees);
        QCOMPARE(seen(groupMate), c.mateSees);
        QCOMPARE(seen(stranger), c.strangerSees);
        // Checked for each choice, "0" included: the owner's view never depends on it.
        QVERIFY(seen(person)); // one's own
    }
}

// Uses the requests the sample has ready for this user: two offers of friendship and an
// application to a group he manages. The application is then approved.
void TestCampusSim::sampleRequestsAndTheirAnswers()
{
    const QString user = QStringLiteral("u2021010001");
    QVERIFY(!signIn(QStringLiteral("2021010001")).isEmpty());
    QVariantList records;
    // The answer is stored inside the condition, so the checks below work on the very list in
    // which the application was found. They expect the friend requests to be there by then.
    QTRY_VERIFY(!recordOfBusiness(records = msgOf(call(QStringLiteral("checkIn"),
                                                       {{QStringLiteral("AddressBookVersion"), QStringLiteral("0")}}, user)),
                                  QStringLiteral("applyToJoinGrp"), QString())
                     .isEmpty());
    QCOMPARE(detailOf(recordOfBusiness(records, QStringLiteral("friendValidate"), QStringLiteral("u2021010005")))
                 .value(QStringLiteral("userName")).toString(), QStringLiteral("高雪"));
    QVERIFY(!recordOfBusiness(records, QStringLiteral("friendValidate"), QStringLiteral("u2021010007")).isEmpty());
    // No sender is given, as the group and the applicant stand in the detail and are compared
    // there.
    const QVariantMap application = detailOf(recordOfBusiness(records, QStringLiteral("applyToJoinGrp"), QString()));
    QCOMPARE(application.value(QStringLiteral("groupId")).toString(), QStringLiteral("orggrp_3002"));
    QCOMPARE(application.value(QStringLiteral("userId")).toString(), QStringLiteral("u2021010010"));

    const QVariantMap approve{{QStringLiteral("groupId"), QStringLiteral("orggrp_3002")},
                              {QStringLiteral("memberId"), QStringLiteral("u2021010010")}};
    // Only the group's manager approves.
    QVERIFY(!succeeded(call(QStringLiteral("acceptJoinGrp"), approve, QStringLiteral("u2021010002"))));
    // The same values that were refused from a plain user a moment ago, now from the group's
    // manager.
    QVERIFY(succeeded(call(QStringLiteral("acceptJoinGrp"), approve, user)));
    // The application has been dealt with, so a second approval finds none.
    QVERIFY(!succeeded(call(QStringLiteral("acceptJoinGrp"), approve, user)));
    // Seen from the applicant's side: the group is now in his own directory.
    QVERIFY(!rowWithKey(directoryRows(QStringLiteral("u2021010010"), QStringLiteral("0")), QStringLiteral("orggrp_3002")).isEmpty());
    // A group that is gone answers so.
    QCOMPARE(call(QStringLiteral("acceptJoinGrp"), {{QStringLiteral("groupId"), QStringLiteral("usergrp_gone")},
                                                    {QStringLiteral("memberId"), QStringLiteral("u2021010010")}}, user)
                 .value(QStringLiteral("head")).toMap().value(QStringLiteral("desc")).toString(),
             QStringLiteral("群组不存在！"));
}

// The list of an instructor's students is filtered by grade, major and class, so the sample has to
// offer more than one of each. The sets are exact, which also catches a row with a missing value.
void TestCampusSim::instructorsStudentsByGradeMajorAndClass()
{
    // 刘洋 counsels three classes of two grades and two majors; one class name holds a quote.
    QSet<QString> grades, majors, classes;
    for (const QVariant &v : directoryRows(QStringLiteral("u20080005"), QStringLiteral("0"))) {
        const QVariantMap row = v.toMap();
        // The user has other relations in the same directory; just the rows of this one carry the
        // students that are counted here.
        if (row.value(QStringLiteral("REF_ID")).toString() != QLatin1String("InstruStudent"))
            continue;
        grades.insert(row.value(QStringLiteral("NJ")).toString());
        majors.insert(row.value(QStringLiteral("PROF_NAME")).toString());
        classes.insert(row.value(QStringLiteral("CLASS_NAME")).toString());
    }
    QCOMPARE(grades, (QSet<QString>{QStringLiteral("2021"), QStringLiteral("2022")}));
    QCOMPARE(majors, (QSet<QString>{QStringLiteral("计算机科学与技术"), QStringLiteral("软件工程")}));
    // The quote in the third name is deliberate: a filter that puts the name into a query has to
    // cope with it.
    QCOMPARE(classes, (QSet<QString>{QStringLiteral("计算机2101班"), QStringLiteral("软件2201班"),
                                     QStringLiteral("软件2202'卓越班")}));
}

// Fills a first page and begins a second, so that the application's loading of further pages has
// something to load.
void TestCampusSim::officialGroupsComeInPagesOfTen()
{
    const auto page = [this](const QString &pageNo) {
        const QVariantMap reply = call(QStringLiteral("searchGrp"),
            {{QStringLiteral("groupType"), QStringLiteral("2")}, {QStringLiteral("groupName"), QString()},
             {QStringLiteral("pageNo"), pageNo}, {QStringLiteral("pageSize"), QStringLiteral("10")}},
            QStringLiteral("u20080005"));
        // Collects the type of each group and not its name, so one comparison checks both how many
        // there are and that the type asked for was respected.
        QStringList types;
        for (const QVariant &v : reply.value(QStringLiteral("data")).toMap().value(QStringLiteral("grps")).toList())
            types.append(v.toMap().value(QStringLiteral("groupType")).toString());
        return types;
    };
    // Ten entries of "2": a full page, without a group of another type in it.
    QCOMPARE(page(QStringLiteral("1")), QStringList(10, QStringLiteral("2")));
    // Together with the full first page this makes at least twelve groups.
    QVERIFY(page(QStringLiteral("2")).size() >= 2);
    QVERIFY(page(QStringLiteral("9")).isEmpty());
}

// Makes an ordinary group (type "1") with a name, labels and a parent, then tries the parents and
// names that are not allowed, and at the end changes the labels.
void TestCampusSim::ordinaryGroupsWithLabelsAndParents()
{
    const QString maker = QStringLiteral("u20080005");
    // All groups of this test share the maker and the labels; 999 is an id that no label has.
    const auto create = [this, maker](const QString &name, const QString &userIds, const QString &parent) {
        return call(QStringLiteral("createGrp"),
                    {{QStringLiteral("groupType"), QStringLiteral("1")}, {QStringLiteral("userIds"), userIds},
                     {QStringLiteral("groupName"), name}, {QStringLiteral("groupTags"), QStringLiteral("805,801,999,")},
                     {QStringLiteral("toMountGroupId"), parent}},
                    maker);
    };
    // Under an official group the maker belongs to, with one member besides the maker.
    const QVariantMap made = create(QStringLiteral("毕设指导群"), QStringLiteral("u2021010005,u20080005,"),
                                    QStringLiteral("usergrp_1103"));
    QVERIFY(succeeded(made));
    const QString groupId = made.value(QStringLiteral("data")).toMap().value(QStringLiteral("groupId")).toString();
    const QVariantList rows = directoryRows(maker, QStringLiteral("0"));
    const QVariantMap group = rowWithKey(rows, groupId);
    QCOMPARE(group.value(QStringLiteral("NAME")).toString(), QStringLiteral("毕设指导群"));
    QCOMPARE(group.value(QStringLiteral("ORG_TYPE")).toString(), QStringLiteral("Group"));
    // "1" for the maker here and "0" for the other member below, the same split as for a
    // discussion group.
    QCOMPARE(group.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("1"));
    QCOMPARE(group.value(QStringLiteral("CREATE_USER")).toString(), maker);
    QVERIFY(!rowWithKey(rows, QStringLiteral("%1_u2021010005_%2").arg(maker, groupId)).isEmpty());
    const QVariantMap joined = rowWithKey(directoryRows(QStringLiteral("u2021010005"), QStringLiteral("0")), groupId);
    // Read in the member's own directory, which shows that the group has reached him.
    QCOMPARE(joined.value(QStringLiteral("HAS_CHILD")).toString(), QStringLiteral("0"));
    // Its labels are kept by name, unknown ids left out.
    const auto tags = [this, maker, groupId] {
        // Asks the server each time, so the later call sees the effect of the change.
        return call(QStringLiteral("queryGroupInfo"), {{QStringLiteral("groupId"), groupId}}, maker)
            .value(QStringLiteral("data")).toMap().value(QStringLiteral("group")).toMap()
            .value(QStringLiteral("groupTags")).toString();
    };
    // Two names for three ids, in the order they were sent: the unknown id is dropped without
    // failing the request.
    QCOMPARE(tags(), QStringLiteral("音乐,摄影"));

    // A group of the maker alone, and one without a parent.
    QVERIFY(succeeded(create(QStringLiteral("一人群"), maker + QLatin1Char(','), QString())));
    // Refused: a parent the maker is not in, an unknown one, a discussion group, no name.
    QVERIFY(!succeeded(create(QStringLiteral("挂文学社"), maker + QLatin1Char(','), QStringLiteral("usergrp_1006"))));
    QVERIFY(!succeeded(create(QStringLiteral("挂不存在"), maker + QLatin1Char(','), QStringLiteral("usergrp_none"))));
    // A group of another kind: it exists, but cannot be a parent.
    QVERIFY(!succeeded(create(QStringLiteral("挂讨论组"), maker + QLatin1Char(','), QStringLiteral("usergrp_2002"))));
    // Blanks alone are no name. An ordinary group needs one, while for a discussion group the
    // server takes an empty one.
    QVERIFY(!succeeded(create(QStringLiteral("  "), maker + QLatin1Char(','), QString())));

    // Only the creator changes the labels.
    const auto modify = [this, groupId](const QString &userId, const QString &group) {
        // Sends a lone comma, which is a list without a label; from the maker this removes them
        // all.
        return succeeded(call(QStringLiteral("modifyGroupTags"),
                              {{QStringLiteral("groupId"), group}, {QStringLiteral("groupTags"), QStringLiteral(",")}},
                              userId));
    };
    QVERIFY(modify(maker, groupId));
    // Asked again after the change, so it is the stored value that is seen to be empty.
    QCOMPARE(tags(), QString());
    QVERIFY(!modify(QStringLiteral("u2021010005"), groupId));
    QVERIFY(!modify(maker, QStringLiteral("usergrp_none")));
    // This group exists, so the refusal comes from the missing right and not from an unknown id.
    QVERIFY(!modify(maker, QStringLiteral("usergrp_1001")));

    // The user's own labels are kept for the next sign-in.
    QVERIFY(succeeded(call(QStringLiteral("updateUserInfo"), {{QStringLiteral("userTags"), QStringLiteral("音乐,读书,")}},
                           maker)));
    // The labels come back exactly as they were sent, trailing comma included; they are names
    // here, where a group's labels were given by id.
    QCOMPARE(signIn(QStringLiteral("20080005")).value(QStringLiteral("userTags")).toString(),
             QStringLiteral("音乐,读书,"));
}

// Makes the application object that the network, the processes and the waiting macros need for
// their event loop, then runs the slots. The moc file has to be included after it because the
// class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestCampusSim)
#include "tst_campussim.moc"
