// The limits of every transfer with the campus server: the request road, downloads and
// uploads fail as a whole (once, as a transport failure) when the server goes silent,
// stalls half-way or sends more than the size limit, and a blocking download keeps the
// user's input out of the loop it waits in.

#include "data/DataEngine.h"
#include "data/ServerEngine.h"
#include "data/StorageEngine.h"
#include "data/UploadFile.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using Reply = CampusServerDouble::Reply;
Q_DECLARE_METATYPE(CampusServerDouble::Reply)

namespace {
// Answers every request with fixed bytes, after a delay, then closes the connection
// or leaves it open and silent.
class CannedServer : public QObject
{
public:
    CannedServer(QByteArray answer, bool closeAfter, int delayMs = 0)
        : m_answer(std::move(answer))
        , m_close(closeAfter)
        , m_delayMs(delayMs)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_requests[socket] += socket->readAll();
                    if (!m_requests[socket].contains("\r\n\r\n") || m_answered.contains(socket))
                        return;
                    m_answered.insert(socket);
                    QTimer::singleShot(m_delayMs, socket, [this, socket] {
                        socket->write(m_answer);
                        if (m_close)
                            socket->disconnectFromHost();
                    });
                });
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }

private:
    QTcpServer m_server;
    QByteArray m_answer;
    bool m_close;
    int m_delayMs;
    QHash<QTcpSocket *, QByteArray> m_requests;
    QSet<QTcpSocket *> m_answered;
};

QByteArray httpHead(qint64 contentLength)
{
    QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n";
    if (contentLength >= 0)
        head += "Content-Length: " + QByteArray::number(contentLength) + "\r\n";
    else
        head += "Connection: close\r\n";
    return head + "\r\n";
}
} // namespace

class TestTransferLimits : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    DataEngine *hub = nullptr;
    ServerEngine *engine = nullptr;
    // Short, so that a silence is soon a failure; long enough for a request to go whole
    // on a busy machine before it runs out (the rows of a silence assert what follows a
    // request that went).
    static constexpr int kTimeoutMs = 1000;
    static constexpr qint64 kLimit = 4096;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        hub = DataEngine::getInstance();
        engine = hub->serverEngine();
        hub->setUserId(QStringLiteral("20140001"));
        QCOMPARE(engine->replySizeLimit(), qint64(64) * 1024 * 1024);
        // The program's first request carries the start of the network layer (its thread,
        // its look-ups): it goes here, under no short limit.
        bool answered = false;
        hub->serverCall("marker", {},
            [&](bool, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) { answered = true; });
        QTRY_VERIFY(answered);
    }

    void init()
    {
        server.clearRequests();
        engine->setTransferTimeout(kTimeoutMs);
        engine->setReplySizeLimit(kLimit);
    }

    void cleanup()
    {
        engine->setTransferTimeout(ServerEngine::kDefaultTransferTimeoutMs);
        engine->setReplySizeLimit(ServerEngine::kDefaultReplySizeLimit);
    }

    void requestFailuresReachTheCallerOnce_data()
    {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<bool>("success");
        QTest::newRow("stalled after the headers") << Reply::stalled(QVariantMap{{"news", "x"}}) << false;
        QTest::newRow("silent before the headers") << Reply::success().delayed(5 * kTimeoutMs) << false;
        QTest::newRow("body beyond the limit") << Reply::success(QVariantMap{{"news", QString(kLimit, 'x')}}) << false;
        QTest::newRow("body within the limit")
            << Reply::success(QVariantMap{{"news", QString(kLimit / 2, 'x')}}) << true;
    }
    void requestFailuresReachTheCallerOnce()
    {
        QFETCH(Reply, reply);
        QFETCH(bool, success);
        server.setReply("queryNews", reply);
        int calls = 0;
        bool ok = !success;
        int code = 0;
        std::optional<QString> desc;
        QVariant data;
        QStringList hooked;
        auto hook
            = connect(hub, &DataEngine::replyHookRan, this, [&](const QString &command, bool) { hooked << command; });
        hub->serverCall(
            "queryNews", {{"page", "1"}},
            [&](bool s, int c, const std::optional<QString> &d, const QVariant &v, const QVariantMap &) {
                ++calls;
                ok = s;
                code = c;
                desc = d;
                data = v;
            },
            true);
        QTRY_COMPARE(calls, 1);
        QCOMPARE(ok, success);
        if (!success) {
            // The request went whole: whether the server did it is not known.
            QCOMPARE(code, ServerEngine::kUnansweredCode);
            QCOMPARE(desc, std::optional<QString>(QStringLiteral("网络超时")));
            QVERIFY(!data.isValid());
            QVERIFY(!hooked.contains("queryNews"));
            QVERIFY(!ServerEngine::readDataFromCache("queryNews", {{"page", "1"}}).isValid());
        }
        // A later request goes through, and the failed one has not answered twice.
        server.setReply("loginOut", Reply::success());
        bool later = false;
        hub->serverCall("loginOut", {},
            [&](bool s, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) { later = s; });
        QTRY_VERIFY(later);
        QCOMPARE(calls, 1);
        disconnect(hook);
        server.clearReply("queryNews");
        hub->removeRequestCache("queryNews", {{"page", "1"}});
    }

    void downloadsFailWholeAndKeepTheEarlierFile_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the double's own file of 8 KB
        QTest::addColumn<bool>("close");
        QTest::newRow("stalled after the headers") << httpHead(100) + "0123456789" << false;
        QTest::newRow("announced beyond the limit") << QByteArray() << true;
        QTest::newRow("unannounced beyond the limit") << httpHead(-1) + QByteArray(2 * kLimit, 'v') << true;
    }
    void downloadsFailWholeAndKeepTheEarlierFile()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, close);
        CannedServer canned(answer, close);
        QVERIFY(canned.listen());
        server.setFile("/voice/big.amr", QByteArray(2 * kLimit, 'v'));
        const QString url = answer.isEmpty() ? server.fileEngineUrl() + "/voice/big.amr" : canned.url("/voice/c.amr");
        const QString path = StorageEngine::reloadNetFile(url);
        QVERIFY(StorageEngine::writeFile(path, QStringLiteral("earlier")));
        QVERIFY(!StorageEngine::downloadNetFile(url));
        QCOMPARE(StorageEngine::readFile(path), std::optional<QString>(QStringLiteral("earlier")));
    }

    void downloadKeepsUserInputOut()
    {
        QPushButton button(QStringLiteral("播放"));
        button.resize(120, 40);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        int clicks = 0;
        connect(&button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
        CannedServer slow(httpHead(5) + "voice", true, kTimeoutMs / 2);
        QVERIFY(slow.listen());
        bool tapped = false;
        // The user taps while the download waits.
        QTimer::singleShot(kTimeoutMs / 6, this, [&] {
            QTest::mouseClick(&button, Qt::LeftButton);
            tapped = true;
        });
        QVERIFY(StorageEngine::downloadNetFile(slow.url("/voice/d.amr")));
        QVERIFY(tapped);
        QCOMPARE(clicks, 0);
        // Once the download has returned, the tap is handled.
        QTRY_COMPARE(clicks, 1);
        QCOMPARE(StorageEngine::readFile(StorageEngine::reloadNetFile(slow.url("/voice/d.amr"))),
            std::optional<QString>(QStringLiteral("voice")));
    }

    void uploadsRefuseWhatIsTooLarge()
    {
        QTemporaryDir dir;
        const QString large = dir.filePath("large.png");
        const QString small = dir.filePath("small.png");
        {
            QFile f(large);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(kLimit + 1, 'p'));
            QFile g(small);
            QVERIFY(g.open(QIODevice::WriteOnly));
            g.write("png");
        }
        auto upload = [](const QString &path) {
            auto outcome = std::make_shared<std::optional<bool>>();
            UploadFile::uploadFileWithFilePath(path, "chat", {{"filename", "n.png"}},
                [outcome](bool s, int, const std::optional<QString> &, const QVariant &, const QVariantMap &) {
                    *outcome = s;
                });
            return outcome;
        };
        // A file beyond the limit is not sent at all.
        auto refused = upload(large);
        QTRY_VERIFY(refused->has_value());
        QVERIFY(!**refused);
        QVERIFY(server.uploads().isEmpty());
        // A reply beyond the limit is a failure.
        server.setUploadReply("{\"STATUS\":\"SUCCEED\",\"URL\":\"/" + QByteArray(2 * kLimit, 'u') + "\"}");
        auto overlong = upload(small);
        QTRY_VERIFY(overlong->has_value());
        QVERIFY(!**overlong);
        QCOMPARE(server.uploads().size(), 1);
        server.setUploadReply("{\"STATUS\":\"SUCCEED\",\"URL\":\"/upload/n.png\"}");
        auto fine = upload(small);
        QTRY_VERIFY(fine->has_value());
        QVERIFY(**fine);
    }
};

QTEST_MAIN(TestTransferLimits)
#include "tst_transferlimits.moc"
