// The chat's composer on its own, against the campus-server double on a real store:
// what a long press does to each kind of row (only the user's own failed messages go
// out again, and only a file in the user's folder is uploaded), and a composer that
// has no peer yet sends nothing.

#include "ChatFixture.h"

#include "base/AppPaths.h"
#include "messaging/ChatComposer.h"
#include "data/roads/ChatRoads.h"
#include "support/TestDataFolder.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

using namespace ChatFixture;
using Reply = CampusServerDouble::Reply;

namespace {
const QString kSessionId = QStringLiteral("p2p_") + kPeer;
const QString kClipUrl = QStringLiteral("/upload/7_audio_5_iOS.aac");

QList<Message> rows()
{
    return MessageDao::queryMessageBySessionId(kSessionId);
}

QString clipIn(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("audio_5_iOS.aac"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("clip bytes") != 10)
        return QString();
    return path;
}
} // namespace

class TestChatComposer : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    QTemporaryDir elsewhere;
    CampusServerDouble server;
    int userCounter = 0;
    QString user;

private slots:
    void initTestCase()
    {
        QVERIFY(server.listen());
        server.configureHub();
        server.setReply(QStringLiteral("sendMessage"), Reply::success(QVariantMap{{"result", "true"}}));
        server.setUploadReply(QByteArrayLiteral(R"({"STATUS":"FAIL"})"));
    }

    void init()
    {
        // A user of their own for every test: an empty store, and the replies of an
        // earlier test's sends are dropped as another sign-in's.
        user = QStringLiteral("u%1").arg(2021030700 + ++userCounter);
        signIn(user);
        server.clearRequests();
    }

    void longPress_data()
    {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<QString>("media");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("file"); // "inside" or "outside" the user's folder, or none
        QTest::addColumn<QString>("outcome"); // "resent", "copied", "uploaded" or "nothing"

        QTest::newRow("own text whose send failed") << true << "text" << "再发一次" << "false" << "" << "resent";
        QTest::newRow("own text sent") << true << "text" << "你好" << "true" << "" << "copied";
        QTest::newRow("a peer's text marked failed") << false << "text" << "你好" << "false" << "" << "copied";
        QTest::newRow("own clip uploaded, send failed") << true << "audio" << kClipUrl << "false" << "inside" << "resent";
        QTest::newRow("a peer's clip marked failed") << false << "audio" << kClipUrl << "false" << "inside" << "nothing";
        QTest::newRow("own clip not uploaded") << true << "audio" << "" << "false" << "inside" << "uploaded";
        QTest::newRow("own clip not uploaded, its file outside the user's folder")
            << true << "audio" << "" << "false" << "outside" << "nothing";
        QTest::newRow("own clip still waiting") << true << "audio" << "" << "wait" << "inside" << "nothing";
        QTest::newRow("a peer's clip not uploaded") << false << "audio" << "" << "false" << "inside" << "nothing";
    }

    void longPress()
    {
        QFETCH(bool, mine);
        QFETCH(QString, media);
        QFETCH(QString, text);
        QFETCH(QString, state);
        QFETCH(QString, file);
        QFETCH(QString, outcome);
        QVariantMap extra{{"mediaType", media}, {"text", text}, {"isSucceed", state}};
        if (!file.isEmpty()) {
            const QString path = clipIn(file == QLatin1String("inside") ? AppPaths::documentsFolder() : elsewhere.path());
            QVERIFY(!path.isEmpty());
            extra.insert("file", path);
            extra.insert("filename", QFileInfo(path).fileName());
            extra.insert("length", "4");
        }
        const std::optional<Message> row =
            take(record("r1", mine ? user : kPeer, mine ? kPeer : user, extra, base()));
        QVERIFY(row);

        QWidget screen;
        ChatComposer composer(&screen);
        composer.setPeer(ChatRoads::Recipient{QStringLiteral("p2p"), kPeer});
        QSignalSpy notices(&composer, &ChatComposer::notice);
        QSignalSpy replaced(&composer, &ChatComposer::rowReplaced);
        QApplication::clipboard()->clear();
        const int uploadsBefore = int(server.uploads().size());

        composer.longPress(*row);

        const QList<Message> after = rows();
        if (outcome == QLatin1String("resent")) {
            // The failed row gave way to a new record of the same text.
            QCOMPARE(after.size(), 1);
            QVERIFY(after.first().mID() != row->mID());
            QCOMPARE(after.first().text(), std::optional<QString>(text));
            QCOMPARE(replaced.size(), 1);
            QTRY_COMPARE(server.count(QStringLiteral("sendMessage")), 1);
            return;
        }
        QCOMPARE(after.size(), 1);
        QCOMPARE(after.first().mID(), row->mID());
        QCOMPARE(replaced.size(), 0);
        const bool uploaded = outcome == QLatin1String("uploaded");
        if (outcome == QLatin1String("copied")) {
            QCOMPARE(QApplication::clipboard()->text(), text);
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(), QStringLiteral("成功复制到剪贴板"));
        } else {
            QCOMPARE(notices.size(), 0);
            QCOMPARE(QApplication::clipboard()->text(), QString());
            QCOMPARE(ChatRoads::isInFlight(QStringLiteral("r1")), uploaded);
        }
        if (uploaded) {
            QTRY_COMPARE(int(server.uploads().size()), uploadsBefore + 1);
            // The upload failed: the placeholder stays, failed again.
            QTRY_VERIFY(!ChatRoads::isInFlight(QStringLiteral("r1")));
            QCOMPARE(ChatRoads::stateOf(*MessageDao::queryMsgByID(QStringLiteral("r1"))), QStringLiteral("false"));
        }
        // Whatever the press sent has been answered, and none of it was a message.
        ScreenFixture::settle(server);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
        QCOMPARE(int(server.uploads().size()), uploadsBefore + (uploaded ? 1 : 0));
    }

    void withoutAPeerNothingIsSent()
    {
        QWidget screen;
        ChatComposer composer(&screen);
        QSignalSpy notices(&composer, &ChatComposer::notice);
        QSignalSpy refused(&composer, &ChatComposer::refused);
        const int uploadsBefore = int(server.uploads().size());
        QVERIFY(!composer.sendText(QStringLiteral("你好")));
        composer.sendVoiceClip(QUrl::fromLocalFile(clipIn(AppPaths::documentsFolder())), 3);
        ScreenFixture::settle(server);
        QVERIFY(rows().isEmpty());
        QCOMPARE(notices.size(), 0);
        QCOMPARE(refused.size(), 0);
        QCOMPARE(server.count(QStringLiteral("sendMessage")), 0);
        QCOMPARE(int(server.uploads().size()), uploadsBefore);
        // An empty text is still told, peer or not.
        QVERIFY(!composer.sendText(QString()));
        QCOMPARE(notices.size(), 1);
    }
};

QTEST_MAIN(TestChatComposer)
#include "tst_chatcomposer.moc"
