#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/RequestRoad.h"
#include "data/ServerEngine.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

#include <system_error>

using Reply = CampusServerDouble::Reply;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
std::thread refuseThread(std::function<void()>)
{
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
}

// A list of some megabytes of texts: its reply is deciphered as it arrives and parsed
// into buffers made beforehand.
const QVariantMap &largeData()
{
    static const QVariantMap data = [] {
        QVariantList names;
        for (int i = 0; i < 250000; ++i)
            names.append(QStringLiteral("学生 %1 号").arg(i));
        return QVariantMap{{"names", names}, {"kind", "学生"}};
    }();
    return data;
}

struct Outcome
{
    bool called = false;
    bool success = false;
    int code = 0;
    std::optional<QString> desc;
    QVariant data;
    QVariantMap params;
    QThread *thread = nullptr;
};

ServerEngine::ReplyCallback recorder(Outcome &o)
{
    return [&o](bool success, int code, const std::optional<QString> &desc, const QVariant &data,
                const QVariantMap &params) {
        o.called = true;
        o.success = success;
        o.code = code;
        o.desc = desc;
        o.data = data;
        o.params = params;
        o.thread = QThread::currentThread();
    };
}
}

class TestRequestRoad : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;
    // Short, so that a request left unanswered fails soon.
    static constexpr int kShortTimeoutMs = 300;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
        hub->setUserId(QStringLiteral("20140001"));
    }

    void init() { server.clearRequests(); }

    void successReachesTheCallback()
    {
        server.setReply("queryNews", CampusServerDouble::Reply::success(QVariantMap{{"news", QVariantList{1, 2}}}));
        Outcome o;
        const QVariantMap params{{"page", "1"}};
        QVERIFY(!hub->serverCall("queryNews", params, recorder(o)).isValid());
        QTRY_VERIFY(o.called);
        QVERIFY(o.success);
        QCOMPARE(o.code, 0);
        QCOMPARE(o.data.toMap().value("news").toList().size(), 2);
        QCOMPARE(o.params, params);
        QCOMPARE(server.requests("queryNews").value(0).data, params);
    }

    void formBodyKeepsPlus()
    {
        // A password that enciphers to Base64 holding "+" must reach the server intact.
        for (int i = 0; i < 40; ++i) {
            const QVariantMap params{{"USER_NAME", QString::number(i)}, {"PASSWORD", QStringLiteral("p+%1").arg(i)}};
            const QString envelope = *hub->serverEngine()->encodeCmd("loginCheck", params);
            if (!envelope.contains(QLatin1Char('+')))
                continue;
            QVERIFY(!RequestRoad::formBody(envelope).contains('+'));
            Outcome o;
            hub->serverCall("loginCheck", params, recorder(o));
            QTRY_VERIFY(o.called);
            QCOMPARE(server.requests("loginCheck").last().data, params);
            return;
        }
        QFAIL("no envelope with a plus sign found");
    }

    void failuresAndHook_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("expectHook");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("desc");
        QTest::newRow("server failure") << int(CampusServerDouble::Reply::Failure) << true << 2 << "密码错误";
        QTest::newRow("not base64") << int(CampusServerDouble::Reply::NotBase64) << true << 0 << QString();
        QTest::newRow("http 500") << int(CampusServerDouble::Reply::HttpError) << false << -1 << "连接失败";
        QTest::newRow("dropped") << int(CampusServerDouble::Reply::Drop) << false << -2 << "网络超时";
    }
    void failuresAndHook()
    {
        QFETCH(int, kind);
        QFETCH(bool, expectHook);
        QFETCH(int, code);
        QFETCH(QString, desc);
        CampusServerDouble::Reply reply = CampusServerDouble::Reply::failure(2, QStringLiteral("密码错误"));
        reply.kind = CampusServerDouble::Reply::Kind(kind);
        // Standing: the reply of every request of this command.
        server.setReply("submitFeedBack", reply);

        QStringList order;
        auto hooked = connect(hub, &DataEngine::replyHookRan, this,
                              [&order](const QString &command, bool) { order << "hook:" + command; });
        Outcome o;
        auto callback = recorder(o);
        hub->serverCall("submitFeedBack", {{"text", "x"}},
                        [&](bool s, int c, const std::optional<QString> &d, const QVariant &data, const QVariantMap &p) {
                            order << "callback";
                            callback(s, c, d, data, p);
                        },
                        true);
        QTRY_VERIFY(o.called);
        disconnect(hooked);
        server.clearReply("submitFeedBack");
        QVERIFY(!o.success);
        QCOMPARE(o.code, code);
        QCOMPARE(o.desc.value_or(QString()), desc);
        QCOMPARE(o.desc.has_value(), !desc.isEmpty());
        QVERIFY(!o.data.isValid());
        const QStringList expected = expectHook ? QStringList{"hook:submitFeedBack", "callback"} : QStringList{"callback"};
        QCOMPARE(order, expected);
        // Nothing is cached for a failure, even though caching was asked for.
        QVERIFY(!ServerEngine::readDataFromCache("submitFeedBack", {{"text", "x"}}).isValid());
    }

    // A transport failure says whether the request went: nothing reached the server
    // (the connection refused) or it answered with an HTTP error, or the whole request
    // went and no answer came (a gateway's 502 or 504 included), so that whether the
    // server did it is not known.
    void transportFailuresSayWhetherTheRequestWent_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("down"); // the server is down: the connection is refused
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("desc");
        const int unreached = ServerEngine::kUnreachedCode;
        const int unanswered = ServerEngine::kUnansweredCode;
        QTest::newRow("connection refused") << Reply::success() << true << unreached << "连接失败";
        QTest::newRow("http 500") << Reply::httpError(500) << false << unreached << "连接失败";
        QTest::newRow("http 503") << Reply::httpError(503) << false << unreached << "连接失败";
        // A gateway's word that the server behind it did not answer a request sent whole.
        QTest::newRow("gateway 502") << Reply::httpError(502) << false << unanswered << "网络超时";
        QTest::newRow("gateway 504") << Reply::httpError(504) << false << unanswered << "网络超时";
        QTest::newRow("read, then closed") << Reply::closed() << false << unanswered << "网络超时";
        QTest::newRow("read, then reset") << Reply::drop() << false << unanswered << "网络超时";
        QTest::newRow("stalled half-way") << Reply::stalled(QVariantMap{{"news", "x"}}) << false << unanswered
                                          << "网络超时";
        QTest::newRow("silent past the timeout") << Reply::success().delayed(5 * kShortTimeoutMs) << false
                                                 << unanswered << "网络超时";
    }
    void transportFailuresSayWhetherTheRequestWent()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, down);
        QFETCH(int, code);
        QFETCH(QString, desc);
        hub->serverEngine()->setTransferTimeout(kShortTimeoutMs);
        server.setReply("createGrp", reply);
        if (down)
            server.close();
        Outcome o;
        hub->serverCall("createGrp", {{"groupName", "一班"}}, recorder(o));
        QTRY_VERIFY(o.called);
        hub->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        if (down)
            QVERIFY(server.listen(server.port()));
        server.clearReply("createGrp");
        QVERIFY(!o.success);
        QCOMPARE(o.code, code);
        QCOMPARE(o.desc, std::optional<QString>(desc));
        QVERIFY(ServerEngine::failedInTransport(o.code));
        QVERIFY(!o.data.isValid());
        QCOMPARE(server.count("createGrp"), down ? 0 : 1);
    }

    void cacheIsWrittenForCachedSuccessOnly()
    {
        const QVariantMap params{{"appId", "news"}, {"page", "1"}};
        server.setReply("queryMenus", CampusServerDouble::Reply::success(QVariantMap{{"menu", "v1"}}));

        Outcome plain;
        QVERIFY(!hub->serverCall("queryMenus", params, recorder(plain)).isValid());
        QTRY_VERIFY(plain.called);
        QVERIFY(!ServerEngine::readDataFromCache("queryMenus", params).isValid());

        Outcome first;
        QVERIFY(!hub->serverCall("queryMenus", params, recorder(first), true).isValid());
        QTRY_VERIFY(first.called);

        // An identical call that asks for the cache answers at once from it, then gets
        // its own reply.
        server.setReply("queryMenus", CampusServerDouble::Reply::success(QVariantMap{{"menu", "v2"}}));
        Outcome second;
        const QVariant cached = hub->serverCall("queryMenus", params, recorder(second), true);
        QCOMPARE(cached.toMap().value("menu").toString(), QStringLiteral("v1"));
        QTRY_VERIFY(second.called);
        QCOMPARE(second.data.toMap().value("menu").toString(), QStringLiteral("v2"));

        // One that does not ask for it gets nothing at once, though a reply is kept.
        Outcome third;
        QVERIFY(!hub->serverCall("queryMenus", params, recorder(third)).isValid());
        QTRY_VERIFY(third.called);
        QCOMPARE(ServerEngine::readDataFromCache("queryMenus", params).toMap().value("menu").toString(),
                 QStringLiteral("v2"));

        // Equal dictionaries name one file; a changed value names another.
        QVariantMap reordered;
        reordered.insert("page", "1");
        reordered.insert("appId", "news");
        QCOMPARE(ServerEngine::getMD5FromRequest("queryMenus", reordered),
                 ServerEngine::getMD5FromRequest("queryMenus", params));
        QVERIFY(ServerEngine::getMD5FromRequest("queryMenus", {{"appId", "news"}, {"page", "2"}})
                != ServerEngine::getMD5FromRequest("queryMenus", params));
        QVERIFY(hub->removeRequestCache("queryMenus", params));
        QVERIFY(!ServerEngine::readDataFromCache("queryMenus", params).isValid());
    }

    // Qt's HTTP layer would send a request again by itself when the connection closes
    // before any reply; a command reaches the server once per call.
    void sentAtMostOnce_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("reset"); // the connection reset instead of closed
        QTest::newRow("sendMessage, closed") << "sendMessage" << false;
        QTest::newRow("loginOut, closed") << "loginOut" << false;
        QTest::newRow("sendMessage, reset") << "sendMessage" << true;
    }
    void sentAtMostOnce()
    {
        QFETCH(QString, command);
        QFETCH(bool, reset);
        // The first request is read whole and its connection closed; any later one is
        // answered with a success.
        server.queueReply(command, reset ? CampusServerDouble::Reply::drop() : CampusServerDouble::Reply::closed());
        const QVariantMap params{{"text", QStringLiteral("只发一次")}};
        Outcome once;
        hub->serverCall(command, params, recorder(once));
        QTRY_VERIFY(once.called);
        QVERIFY(!once.success);
        // It went, and no answer came.
        QCOMPARE(once.code, ServerEngine::kUnansweredCode);
        QCOMPARE(server.count(command), 1);
        // The road itself goes on: the next call is sent once and answered.
        Outcome next;
        hub->serverCall(command, params, recorder(next));
        QTRY_VERIFY(next.called);
        QVERIFY(next.success);
        QCOMPARE(server.count(command), 2);
    }

    void callbackWithoutCallerStillSends()
    {
        hub->serverCall("loginOut", {}, nullptr);
        QTRY_COMPARE(server.count("loginOut"), 1);
    }

    // A reply of megabytes is deciphered while it arrives: the caller gets what the
    // whole body read at once gives, a body that reading refuses is refused alike, and
    // one that stops half-way fails once, as a transport failure.
    void largeRepliesAreReadAsTheyCome_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("helpers"); // whether helper threads can be had
        QTest::addColumn<int>("code");     // of a failure; 0 for a success
        const QByteArray key = hub->envelopeKey().toUtf8();
        Reply whole;
        whole.kind = Reply::RawBody;
        whole.rawBody = CampusServerDouble::replyBody(key, Reply::success(largeData()));
        QVERIFY(whole.rawBody.size() / 4 * 3 > 4 * 1024 * 1024); // a parse of megabytes
        // A line break after every whole line of 76, made in one pass: inserting them one
        // by one moves megabytes each time, minutes of a sanitized build on a busy machine.
        Reply lines = whole;
        lines.rawBody.clear();
        lines.rawBody.reserve(whole.rawBody.size() + whole.rawBody.size() / 76 * 2);
        for (qsizetype at = 0; at < whole.rawBody.size(); at += 76) {
            lines.rawBody.append(whole.rawBody.constData() + at, std::min<qsizetype>(76, whole.rawBody.size() - at));
            if (at + 76 <= whole.rawBody.size())
                lines.rawBody += "\r\n";
        }
        Reply broken = whole;
        broken.rawBody[broken.rawBody.size() - 10] = '!';
        Reply cut = whole;
        cut.rawBody.append("QUJD"); // three bytes more: no whole number of blocks
        Reply otherKey = whole;
        otherKey.rawBody = CampusServerDouble::replyBody("12345678", Reply::success(largeData()));
        QTest::newRow("whole") << whole << true << 0;
        QTest::newRow("lines of 76") << lines << true << 0;
        QTest::newRow("no helper threads") << whole << false << 0;
        QTest::newRow("not base64 near the end") << broken << true << 1;
        QTest::newRow("not whole blocks") << cut << true << 1;
        QTest::newRow("another key") << otherKey << true << 1;
        QTest::newRow("stalled half-way") << Reply::stalled(largeData()).delayed(0) << true
                                          << ServerEngine::kUnansweredCode;
    }
    void largeRepliesAreReadAsTheyCome()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, helpers);
        QFETCH(int, code);
        if (reply.kind == Reply::RawBody)
            QCOMPARE(ServerEngine::decodeCmd(reply.rawBody).has_value(), code == 0);
        hub->serverEngine()->setTransferTimeout(2000);
        server.setReply("queryNews", reply);
        if (!helpers)
            EnvelopeCipher::setHelperThreadStarter(&refuseThread);
        int calls = 0;
        Outcome o;
        hub->serverCall("queryNews", {}, [&](bool s, int c, const std::optional<QString> &d, const QVariant &v,
                                             const QVariantMap &p) {
            ++calls;
            recorder(o)(s, c, d, v, p);
        });
        QTRY_VERIFY_WITH_TIMEOUT(o.called, 10000);
        EnvelopeCipher::setHelperThreadStarter(nullptr);
        hub->serverEngine()->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        QCOMPARE(o.success, code == 0);
        if (code == 0)
            QCOMPARE(o.data, QVariant(largeData()));
        else
            QVERIFY(!o.data.isValid());
        if (code == ServerEngine::kUnansweredCode)
            QCOMPARE(o.code, code);
        // The next reply is read as usual, and this one has not answered twice.
        server.setReply("loginOut", Reply::success());
        Outcome later;
        hub->serverCall("loginOut", {}, recorder(later));
        QTRY_VERIFY(later.called);
        QVERIFY(later.success);
        QCOMPARE(calls, 1);
        server.clearReply("queryNews");
    }

    void workerThreadCallGetsMainThreadCallback()
    {
        server.setReply("receipt", CampusServerDouble::Reply::success());
        Outcome o;
        QThread *worker = QThread::create([&] { hub->serverCall("receipt", {{"MSGS", QVariantList{"1"}}}, recorder(o)); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_VERIFY(o.called);
        QCOMPARE(o.thread, QCoreApplication::instance()->thread());
        QVERIFY(o.success);
        QCOMPARE(server.requests("receipt").last().data.value("MSGS").toList(), QVariantList{"1"});
    }

    void engineMadeOnAnEndedThreadAnswersOnTheMainThread()
    {
        // The hub makes its engine on whichever thread first asks for it (a receipt of
        // the push thread, a helper) and moves it to the main thread there; that thread
        // may end long before the first request.
        server.setReply("queryNews", CampusServerDouble::Reply::success(QVariantMap{{"page", "1"}}));
        ServerEngine *engine = nullptr;
        QThread *maker = QThread::create([&engine] {
            engine = new ServerEngine;
            engine->moveToThread(QCoreApplication::instance()->thread());
        });
        maker->start();
        QVERIFY(maker->wait(5000));
        delete maker;
        const std::unique_ptr<ServerEngine> owned(engine);
        engine->setServerName(hub->serverEngine()->serverName());
        engine->setServerPort(hub->serverEngine()->serverPort());
        engine->setServerProjectName(hub->serverEngine()->serverProjectName());
        engine->setServerUri(QStringLiteral("execute.jsp"));

        Outcome o;
        engine->serverCall("queryNews", {{"page", "1"}}, recorder(o));
        QTRY_VERIFY(o.called);
        QCOMPARE(o.thread, QCoreApplication::instance()->thread());
        QVERIFY(o.success);
        QCOMPARE(o.data.toMap().value("page").toString(), QStringLiteral("1"));
        server.clearReply("queryNews");
    }

    void requestGoesOutWhileTheMainThreadIsBusy()
    {
        // A server on a thread of its own, so that only the request road could be held
        // by the main thread. The main thread then waits for the server's word without
        // going back to its event loop, as while it builds a screen.
        QThread serverThread;
        QObject onServerThread;
        onServerThread.moveToThread(&serverThread);
        serverThread.start();
        CampusServerDouble *aside = nullptr;
        bool listening = false;
        QSemaphore received;
        QMetaObject::invokeMethod(
            &onServerThread,
            [&] {
                aside = new CampusServerDouble;
                listening = aside->listen();
                aside->setReply("checkIn", Reply::success());
                connect(aside, &CampusServerDouble::requestReceived, aside, [&received](const auto &request) {
                    if (request.command == QLatin1String("checkIn"))
                        received.release();
                });
                aside->configureHub();
            },
            Qt::BlockingQueuedConnection);
        Outcome o;
        hub->serverCall("checkIn", {{"msgClientId", "c1"}}, recorder(o));
        const bool reached = received.tryAcquire(1, 10000);
        QMetaObject::invokeMethod(aside, [aside] { delete aside; }, Qt::BlockingQueuedConnection);
        serverThread.quit();
        serverThread.wait();
        server.configureHub();
        QVERIFY(listening);
        QVERIFY(reached);
        QTRY_VERIFY(o.called);
    }
};

QTEST_GUILESS_MAIN(TestRequestRoad)
#include "tst_requestroad.moc"
