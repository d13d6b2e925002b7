// One user signed in in two places: the real application (build/xingyuan) on two data
// folders signed in as the same user, against the campus-server double and a real broker,
// for a minute and more while a friend writes every five seconds. The push client id is the
// user's, so each copy's connection ends the other's at the broker. The copies take turns
// with growing waits, their catch-up check-ins come at most once a minute each (they came
// every few seconds), each copy's log says why once, and nothing pushed is lost: every
// record is stored by a copy and acknowledged.

#include "AppFixture.h"

#include "base/AppPaths.h"
#include "data/store/SqliteDatabase.h"
#include "support/AppProcess.h"
#include "support/PushMailbox.h"
#include "support/PushRecords.h"
#include "support/TestDataFolder.h"

#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

class TestTwoPlaces : public QObject
{
    Q_OBJECT
    TestDataFolder hubFolder;
    CampusServerDouble server;
    MosquittoBroker broker;
    PushMailbox mailbox{server, broker};
    const QString number = QStringLiteral("2021010001");
    const QString user = QStringLiteral("u2021010001");

    // What a copy's log says when the broker ends its connections right after they are made.
    static inline const QString kTold = QStringLiteral("MQ the broker ended the connection");
    // Starting the application takes seconds on a busy machine.
    static constexpr int kStartMs = 30000;

    int checkIns() const { return int(server.requestsOf(user, QStringLiteral("checkIn")).size()); }
    int subscriptions() { return broker.subscriptionsTo(PushMailbox::topicOf(user)); }

    std::unique_ptr<AppRun> startCopy(const QString &dataFolder)
    {
        AppPaths::setDataFolder(dataFolder);
        AppFixture::storeSignedInUser(number);
        AppPaths::setDataFolder(hubFolder.path()); // this process writes no more into it
        return AppRun::start(dataFolder, QStringLiteral("127.0.0.1:%1").arg(server.port()),
                             QStringLiteral("127.0.0.1:%1").arg(broker.port()));
    }

    // The message ids a copy's store holds.
    static QStringList storedIds(const QString &dataFolder, const QString &userId)
    {
        SqliteDatabase store(dataFolder + QStringLiteral("/Documents/%1/data/DBArray.sqlite").arg(userId));
        QStringList ids;
        if (!store.open())
            return ids;
        store.forEachRow(QStringLiteral("select id from message"), {},
                         [&ids](const SqliteRow &row) { ids.append(row.text(0).value_or(QString())); });
        return ids;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/xingyuan")));
        QVERIFY(broker.start());
        QVERIFY(server.listen());
    }

    void aMinuteSignedInInTwoPlaces()
    {
        QTemporaryDir desktop;
        QTemporaryDir laptop;
        std::unique_ptr<AppRun> first = startCopy(desktop.path());
        QTRY_VERIFY_WITH_TIMEOUT(subscriptions() >= 1, kStartMs);
        std::unique_ptr<AppRun> second = startCopy(laptop.path());
        QTRY_VERIFY_WITH_TIMEOUT(subscriptions() >= 2, kStartMs);

        // From the second copy's first connection a friend writes every five seconds. The
        // check-ins are counted over a minute that begins ten seconds later, once the
        // starts' own have been answered.
        int before = -1;
        QTimer::singleShot(10000, this, [&] { before = checkIns(); });
        QStringList sent;
        bool allTaken = true; // by the broker
        QTimer friendWrites;
        friendWrites.setInterval(5000);
        connect(&friendWrites, &QTimer::timeout, this, [&] {
            sent.append(QStringLiteral("two-%1").arg(sent.size() + 1));
            allTaken = mailbox.deliver(user, PushRecords::text(sent.last(), QStringLiteral("u2021010002"), user))
                       && allTaken;
        });
        friendWrites.start();
        QTest::qWait(70000);
        friendWrites.stop();
        QVERIFY(allTaken);
        QVERIFY(before >= 0);
        const int during = checkIns() - before;
        qInfo("check-ins in the minute: %d; connections in all: %d", during, subscriptions());

        // Each copy's catch-ups at most once a minute: one of each when the minute since
        // its first is up, and nothing else asks for one (it was a check-in every few
        // seconds between them).
        QVERIFY2(during <= 2, qPrintable(QString::number(during)));
        const int toldFirst = int(first->output().count(kTold));
        const int toldSecond = int(second->output().count(kTold));
        QVERIFY2(toldFirst <= 1 && toldSecond <= 1 && toldFirst + toldSecond >= 1,
                 qPrintable(first->output() + second->output()));
        QVERIFY(first->running() && second->running());

        // Once the laptop is closed, the desktop copy listens alone and collects what waited.
        second->stop();
        QTRY_COMPARE_WITH_TIMEOUT(mailbox.keptFor(user), 0, 130000);
        first->stop();
        const QStringList stored = storedIds(desktop.path(), user) + storedIds(laptop.path(), user);
        for (const QString &id : std::as_const(sent))
            QVERIFY2(stored.contains(id), qPrintable(id));
    }
};

QTEST_MAIN(TestTwoPlaces)
#include "tst_twoplaces.moc"
