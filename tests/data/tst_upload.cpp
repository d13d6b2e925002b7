/*
 * Uploads one small picture through UploadFile, mostly to the server double, which answers, and in
 * one test to a bare socket server that takes the whole post and hangs up. Results arrive through
 * a callback that fills an Outcome, so a test waits for its called flag before it reads the rest.
 * The picture and the hub's addresses come from initTestCase. The double's list of uploads grows
 * from test to test, which is why tests read its last entry or compare with a count taken
 * beforehand.
 */
#include "data/DataEngine.h"
#include "data/UploadFile.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// A file servlet that reads each upload whole, keeps its body and the content type it
// came with, and then goes away without answering: its connection closed, or reset.
class SilentServlet : public QObject
{
public:
    explicit SilentServlet(bool reset)
        : m_reset(reset)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // emptied each time.
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                // Counted on connecting, before a byte is read, so that a repeated attempt shows
                // even if it never sends a whole request.
                ++connections;
                // Each connection has its own buffer, kept alive by the lambda that captures it.
                auto received = std::make_shared<QByteArray>();
                QObject::connect(
                    socket, &QTcpSocket::readyRead, this, [this, socket, received] { take(socket, *received); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return m_server.listen(QHostAddress::LocalHost); }
    // The system picks the port, so the address is valid only after listen() has succeeded.
    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1/fe").arg(m_server.serverPort()); }
    QTcpServer &server() { return m_server; }

    int connections = 0;
    // Filled together with contentTypes, one entry per complete request, so the same index in both
    // belongs to the same upload.
    QList<QByteArray> bodies;
    QList<QByteArray> contentTypes;

private:
    // Runs on every readyRead and gathers bytes until the request is complete, since TCP may split
    // it anywhere, even inside the headers. Until then it returns and keeps what it has in the
    // connection's buffer.
    void take(QTcpSocket *socket, QByteArray &received)
    {
        received += socket->readAll();
        const qsizetype headEnd = received.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        QByteArray contentType;
        // -1 means that no length was announced, which differs from an announced length of 0; such
        // a request is never taken as complete.
        qsizetype length = -1;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed()
        // removes from the value. The request line has no colon and matches neither name.
        for (const QByteArray &line : received.left(headEnd).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            if (name == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
            else if (name == "content-type")
                contentType = line.mid(colon + 1).trimmed();
        }
        // The 4 is the blank line's "\r\n\r\n". With headEnd at 200 and a length of 500, the
        // request is whole at 704 bytes.
        if (length < 0 || received.size() - headEnd - 4 < length)
            return;
        bodies.append(received.mid(headEnd + 4, length));
        contentTypes.append(contentType);
        // Emptied so that a further readyRead cannot record the same request again.
        received.clear();
        // abort() drops the connection at once, while disconnectFromHost() closes it in the normal
        // way; neither sends a reply.
        if (m_reset)
            socket->abort();
        else
            socket->disconnectFromHost();
    }

    QTcpServer m_server;
    const bool m_reset;
};

// File upload to the file servlet: the form it posts and how replies end.
class TestUpload : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    QString picture;

    // The callback's arguments as they arrived. The code starts at 0, which is neither the 1 of a
    // success nor the -1 of a failure.
    struct Outcome
    {
        bool called = false;
        bool success = false;
        int code = 0;
        std::optional<QString> desc;
        QVariant data;
        QVariantMap params;
        bool onMainThread = false;
    };

    // The callback holds a reference to the Outcome, which therefore has to outlive the upload;
    // tests wait for called before they let it go out of scope.
    static ServerEngine::ReplyCallback recorder(Outcome &o)
    {
        return [&o](bool success, int code, const std::optional<QString> &desc, const QVariant &data,
                    const QVariantMap &params) {
            o = Outcome{true, success, code, desc, data, params, QThread::currentThread() == qApp->thread()};
        };
    }

    // The callback's failure: (false, -1, "上传失败", nothing, the caller's params).
    static void verifyFailure(const Outcome &o, const QVariantMap &params)
    {
        // A check that fails in here returns from this helper only; the calling test is marked as
        // failed but runs on.
        QVERIFY(!o.success);
        QCOMPARE(o.code, -1);
        QCOMPARE(o.desc, std::optional<QString>("上传失败"));
        QVERIFY(!o.data.isValid());
        QCOMPARE(o.params, params);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        picture = folder.path() + "/pic_1_s1_iOS.png";
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The length is 8 signature bytes plus 14 of text. The bytes include line ends and a value
        // above 127, so any text conversion on the way would show.
        file.write(QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 22));
    }

    void postsTheFormAndHandsBackTheReply()
    {
        server.setUploadReply(R"({"STATUS":"SUCCEED","URL":"/upload/chat/pic_1_s1_iOS.png"})");
        const QVariantMap params{{"file", picture}, {"filename", "pic_1_s1_iOS.png"}, {"length", "0"}};
        Outcome o;
        UploadFile::uploadFileWithFilePath(picture, "chat", params, recorder(o));
        // The callback does not run inside the call; the result comes later, from the event loop.
        QVERIFY(!o.called);
        QTRY_VERIFY(o.called);
        QVERIFY(o.success);
        QCOMPARE(o.code, 1);
        QCOMPARE(o.desc, std::optional<QString>("上传成功"));
        QCOMPARE(o.data.toMap().value("URL").toString(), QStringLiteral("/upload/chat/pic_1_s1_iOS.png"));
        QCOMPARE(o.params, params);
        QVERIFY(o.onMainThread);

        const CampusServerDouble::Upload upload = server.uploads().last();
        // SavePath joins the folder argument and the "filename" parameter: "chat" and
        // "pic_1_s1_iOS.png". Comparing the whole map also shows that "file" and "length" are not
        // posted as fields.
        QCOMPARE(upload.fields, (QMap<QString, QString>{{"SavePath", "chat/pic_1_s1_iOS.png"},
                                                        {"ClientKey", "1"},
                                                        {"ClientName", "mobile_OV"}}));
        // Field name and file name are fixed texts; the picture's real name travels only in
        // SavePath.
        QCOMPARE(upload.fileFieldName, QStringLiteral("name"));
        QCOMPARE(upload.fileName, QStringLiteral("fileName"));
        QCOMPARE(upload.fileContentType, QString());
        QCOMPARE(upload.fileContent, QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 22));
        // The file part's headers byte for byte: an empty content type, as the file
        // servlet's clients send it.
        QCOMPARE(upload.fileHeaderLines,
                 (QList<QByteArray>{R"(Content-Disposition: form-data; name="name"; filename="fileName")",
                                    "Content-Type: "}));
        // An empty value, not a missing one: the header is there with nothing after it.
        QCOMPARE(upload.fileHeader("content-type"), std::optional<QByteArray>(""));
    }

    void otherRepliesFail_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("other status") << QByteArray(R"({"STATUS":"FAILED"})") << 200;
        QTest::newRow("no status") << QByteArray(R"({"URL":"/x"})") << 200;
        QTest::newRow("no body") << QByteArray() << 200;
        QTest::newRow("not json") << QByteArray("<html>oops</html>") << 200;
        // The body alone would be a success, so this row shows that the HTTP status counts too.
        QTest::newRow("http error") << QByteArray(R"({"STATUS":"SUCCEED"})") << 500;
    }
    void otherRepliesFail()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        server.setUploadReply(body, status);
        const QVariantMap params{{"filename", "a.png"}};
        Outcome o;
        UploadFile::uploadFileWithFilePath(picture, "head", params, recorder(o));
        QTRY_VERIFY(o.called);
        verifyFailure(o, params);
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
        // Only this row names a path. The others leave it empty and get the existing picture, so
        // that the file name alone is the reason for the refusal.
        QTest::newRow("missing file") << "/nonexistent/voice.amr" << "voice.amr";
        QTest::newRow("path in name") << "" << "../../etc/passwd";
        QTest::newRow("folder in name") << "" << "a/b.png";
        QTest::newRow("no name") << "" << "";
    }
    void refusedBeforeSending()
    {
        QFETCH(QString, path);
        QFETCH(QString, fileName);
        const int before = server.uploads().size();
        Outcome o;
        UploadFile::uploadFileWithFilePath(path.isEmpty() ? picture : path, "chat", {{"filename", fileName}},
                                           recorder(o));
        QTRY_VERIFY(o.called);
        QVERIFY(!o.success);
        QCOMPARE(o.code, -1);
        // Gives a request sent in spite of the refusal time to reach the double before the count
        // is compared.
        QTest::qWait(50);
        QCOMPARE(server.uploads().size(), before);
    }

    void withoutCallbackStillUploads()
    {
        server.setUploadReply(R"({"STATUS":"SUCCEED","URL":"/u"})");
        const int before = server.uploads().size();
        UploadFile::uploadFileWithFilePath(picture, "chat", {{"filename", "n.png"}}, nullptr);
        // With no callback, the double's count is the only sign that the upload went out.
        QTRY_COMPARE(server.uploads().size(), before + 1);
    }

    // Qt's HTTP layer would send the upload again by itself when the connection closes
    // before the servlet answers, and the servlet would store the file twice.
    void sentAtMostOnce_data()
    {
        QTest::addColumn<bool>("reset"); // the connection reset instead of closed
        QTest::newRow("closed") << false;
        QTest::newRow("reset") << true;
    }
    void sentAtMostOnce()
    {
        QFETCH(bool, reset);
        SilentServlet servlet(reset);
        QVERIFY(servlet.listen());
        DataEngine::getInstance()->setFileEngineUrl(servlet.baseUrl());
        // Puts the address back even when a check returns early; later tests would otherwise use
        // the address of a servlet that is gone.
        const auto restore
            = qScopeGuard([this] { DataEngine::getInstance()->setFileEngineUrl(server.fileEngineUrl()); });

        const QVariantMap params{{"filename", "once.png"}};
        Outcome o;
        UploadFile::uploadFileWithFilePath(picture, "chat", params, recorder(o));
        QTRY_VERIFY(o.called);
        verifyFailure(o, params);
        QVERIFY(o.onMainThread);
        // Qt sends again, if at all, before it reports the failure; this bounded wait
        // only gives a late second connection the chance to show itself.
        QSignalSpy another(&servlet.server(), &QTcpServer::newConnection);
        // The spy sees only connections made after it was created; earlier ones are in the
        // servlet's own count, so both checks are needed.
        QVERIFY(!another.wait(300));
        QCOMPARE(servlet.connections, 1);
        QCOMPARE(servlet.bodies.size(), 1);

        // The form went out byte for byte as the servlet reads it.
        const QByteArray contentType = servlet.contentTypes.first();
        const QByteArray prefix = "multipart/form-data; boundary=\"";
        QVERIFY2(contentType.startsWith(prefix) && contentType.endsWith('"'), contentType.constData());
        // The 1 taken off is the closing quote, which is not part of the boundary.
        const QByteArray boundary = contentType.mid(prefix.size(), contentType.size() - prefix.size() - 1);
        QVERIFY(boundary.startsWith("boundary_.oOo._"));
        const QByteArray line = "--" + boundary + "\r\n";
        // The boundary differs by upload, so the expected form is built from the one received.
        // Each part opens with "--" and the boundary; the last line adds "--" at its end. The line
        // end after the picture belongs to the boundary that follows, not to the file.
        const QByteArray form = QByteArrayList{
            line + "Content-Disposition: form-data; name=\"SavePath\"\r\n\r\nchat/once.png\r\n",
            line + "Content-Disposition: form-data; name=\"ClientKey\"\r\n\r\n1\r\n",
            line + "Content-Disposition: form-data; name=\"ClientName\"\r\n\r\nmobile_OV\r\n",
            line + "Content-Disposition: form-data; name=\"name\"; filename=\"fileName\"\r\nContent-Type: \r\n\r\n",
            QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 22) + "\r\n",
            "--" + boundary + "--\r\n",
        }.join();
        QCOMPARE(servlet.bodies.first(), form);
    }

    void addressFollowsTheFileEngine()
    {
        // Also shows that the file engine's address is the double's again after sentAtMostOnce, as
        // Qt Test runs the slots in the order declared.
        QCOMPARE(UploadFile::uploadUrl(), server.fileEngineUrl() + "/FileServlet");
    }
};

// Creates the application object first; the recorder compares threads with it, and the waits need
// its event loop.
QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
