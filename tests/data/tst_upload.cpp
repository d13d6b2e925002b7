#include "data/DataEngine.h"
#include "data/UploadFile.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"

#include <QtTest>

// File upload to the file servlet: the form it posts and how replies end.
class TestUpload : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    CampusServerDouble server;
    QString picture;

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

    static ServerEngine::ReplyCallback recorder(Outcome &o)
    {
        return [&o](bool success, int code, const std::optional<QString> &desc, const QVariant &data,
                    const QVariantMap &params) {
            o = Outcome{true, success, code, desc, data, params, QThread::currentThread() == qApp->thread()};
        };
    }

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        picture = folder.path() + "/pic_1_s1_iOS.png";
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 22));
    }

    void postsTheFormAndHandsBackTheReply()
    {
        server.setUploadReply(R"({"STATUS":"SUCCEED","URL":"/upload/chat/pic_1_s1_iOS.png"})");
        const QVariantMap params{{"file", picture}, {"filename", "pic_1_s1_iOS.png"}, {"length", "0"}};
        Outcome o;
        UploadFile::uploadFileWithFilePath(picture, "chat", params, recorder(o));
        QVERIFY(!o.called);
        QTRY_VERIFY(o.called);
        QVERIFY(o.success);
        QCOMPARE(o.code, 1);
        QCOMPARE(o.desc, std::optional<QString>("上传成功"));
        QCOMPARE(o.data.toMap().value("URL").toString(), QStringLiteral("/upload/chat/pic_1_s1_iOS.png"));
        QCOMPARE(o.params, params);
        QVERIFY(o.onMainThread);

        const CampusServerDouble::Upload upload = server.uploads().last();
        QCOMPARE(upload.fields, (QMap<QString, QString>{{"SavePath", "chat/pic_1_s1_iOS.png"},
                                                        {"ClientKey", "1"},
                                                        {"ClientName", "mobile_OV"}}));
        QCOMPARE(upload.fileFieldName, QStringLiteral("name"));
        QCOMPARE(upload.fileName, QStringLiteral("fileName"));
        QCOMPARE(upload.fileContentType, QString());
        QCOMPARE(upload.fileContent, QByteArray("\x89PNG\r\n\x1a\n-picture-bytes", 22));
        // The file part's headers byte for byte: an empty content type, as the file
        // servlet's clients send it.
        QCOMPARE(upload.fileHeaderLines,
                 (QList<QByteArray>{R"(Content-Disposition: form-data; name="name"; filename="fileName")",
                                    "Content-Type: "}));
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
        QVERIFY(!o.success);
        QCOMPARE(o.code, -1);
        QCOMPARE(o.desc, std::optional<QString>("上传失败"));
        QVERIFY(!o.data.isValid());
        QCOMPARE(o.params, params);
    }

    void refusedBeforeSending_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("fileName");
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
        QTest::qWait(50);
        QCOMPARE(server.uploads().size(), before);
    }

    void withoutCallbackStillUploads()
    {
        server.setUploadReply(R"({"STATUS":"SUCCEED","URL":"/u"})");
        const int before = server.uploads().size();
        UploadFile::uploadFileWithFilePath(picture, "chat", {{"filename", "n.png"}}, nullptr);
        QTRY_COMPARE(server.uploads().size(), before + 1);
    }

    void addressFollowsTheFileEngine()
    {
        QCOMPARE(UploadFile::uploadUrl(), server.fileEngineUrl() + "/FileServlet");
    }
};

QTEST_MAIN(TestUpload)
#include "tst_upload.moc"
