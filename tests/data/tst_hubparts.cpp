// The hub's parts on their own, each a fresh instance over a fresh data folder: the
// session's rules for user ids and its generation, the session a batch pins on its
// thread, the global variables that reach the session's copies, and the word list's
// owner and version check.

#include "base/UserDefaults.h"
#include "data/GlobalVariables.h"
#include "data/HubSession.h"
#include "data/SensitiveWords.h"
#include "support/TestDataFolder.h"
#include "support/UnsafeUserIds.h"

#include <QtTest>

#include <thread>

class TestHubParts : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    void init()
    {
        UserDefaults::standard().remove(QStringLiteral("userId"));
    }

    void sessionTakesOnlyPlainUserIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("taken");
        QTest::newRow("digits") << QStringLiteral("20140001") << true;
        QTest::newRow("signed out") << QString() << true;
        for (const auto &[name, id] : unsafeUserIds())
            QTest::newRow(name) << id << false;
    }

    void sessionTakesOnlyPlainUserIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, taken);
        HubSession session;
        QVERIFY(session.setUserId(QStringLiteral("before")));
        const SessionStamp stamp = session.current();
        QCOMPARE(session.setUserId(id), taken);
        QCOMPARE(session.userId(), taken ? id : QStringLiteral("before"));
        // Only a change of user makes earlier replies stale.
        QCOMPARE(session.stillCurrent(stamp, "test"), !taken);
        // A fresh session reads what was stored.
        QCOMPARE(HubSession().userId(), taken ? id : QStringLiteral("before"));
    }

    void globalVariablesReachTheSessionsCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value"); // invalid: the variable is removed
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("sessionChanged");
        QTest::newRow("user id set") << "userId" << QVariant("u2") << "u2" << "p1" << true;
        QTest::newRow("user id removed") << "userId" << QVariant() << "" << "p1" << true;
        QTest::newRow("password set") << "userPassword" << QVariant("p2") << "u1" << "p2" << false;
        QTest::newRow("password removed") << "userPassword" << QVariant() << "u1" << "" << false;
        QTest::newRow("null leaves it") << "userId" << QVariant(QMetaType::fromType<QString>()) << "u1" << "p1"
                                        << false;
        QTest::newRow("another variable") << "USER_NAME" << QVariant("张三") << "u1" << "p1" << false;
    }

    void globalVariablesReachTheSessionsCopies()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(bool, sessionChanged);
        HubSession session;
        GlobalVariables globals(session);
        QVERIFY(session.setUserId(QStringLiteral("u1")));
        session.setUserPassword(QStringLiteral("p1"));
        QCOMPARE(session.userPassword(), QStringLiteral("p1"));
        const SessionStamp stamp = session.current();
        if (value.isValid())
            globals.setValue(name, value);
        else
            globals.remove(name);
        QCOMPARE(session.userId(), userId);
        QCOMPARE(session.userPassword(), password);
        QCOMPARE(!session.stillCurrent(stamp, "test"), sessionChanged);
    }

    void aPinnedBatchKeepsItsSession()
    {
        HubSession session;
        HubSession other;
        QVERIFY(session.setUserId(QStringLiteral("u1")));
        const SessionStamp before = session.current();
        {
            PinnedSession pinned;
            QVERIFY(session.pin(&pinned));
            PinnedSession inner;
            QVERIFY(!session.pin(&inner)); // it shares the outer batch
            QVERIFY(session.setUserId(QStringLiteral("u2")));
            // This thread goes on in the batch's session...
            QCOMPARE(session.userId(), QStringLiteral("u1"));
            QCOMPARE(session.current().generation, before.generation);
            QVERIFY(!session.stillCurrent(before, "test"));
            // ...another thread, and another session object, do not.
            QString elsewhere;
            std::thread([&] { elsewhere = session.userId(); }).join();
            QCOMPARE(elsewhere, QStringLiteral("u2"));
            QCOMPARE(other.userId(), QStringLiteral("u2"));
            QCOMPARE(HubSession::pinnedHere(), &pinned);
            HubSession::unpin();
        }
        QVERIFY(!HubSession::pinnedHere());
        QCOMPARE(session.userId(), QStringLiteral("u2"));
    }

    void theWordListBelongsToItsUser()
    {
        HubSession session;
        GlobalVariables globals(session);
        SensitiveWords words(session, globals, [] {});
        QVERIFY(session.setUserId(QStringLiteral("u1")));
        QVERIFY(!words.list());
        words.setList(QStringList{QStringLiteral("坏词")});
        QCOMPARE(words.list(), std::optional<QStringList>(QStringList{QStringLiteral("坏词")}));
        QVERIFY(session.setUserId(QStringLiteral("u2")));
        QVERIFY(!words.list());
        QCOMPARE(SensitiveWords::wordsOf({QStringLiteral("a"), 3, QVariantMap(), QStringLiteral("b")}),
                 QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    void aNewerWordListIsAskedFor_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: none stored
        QTest::addColumn<QVariant>("latest");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same") << QVariant("3") << QVariant("3") << false;
        QTest::newRow("same as a number") << QVariant("3") << QVariant(3) << false;
        QTest::newRow("newer") << QVariant("3") << QVariant("4") << true;
        QTest::newRow("none stored") << QVariant() << QVariant("3") << true;
        QTest::newRow("no version sent") << QVariant("3") << QVariant() << true;
        QTest::newRow("null version sent") << QVariant("3") << QVariant::fromValue(nullptr) << true;
    }

    void aNewerWordListIsAskedFor()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, latest);
        QFETCH(bool, asked);
        HubSession session;
        GlobalVariables globals(session);
        int asks = 0;
        SensitiveWords words(session, globals, [&asks] { ++asks; });
        QVERIFY(session.setUserId(QStringLiteral("u1")));
        globals.remove(QStringLiteral("u1_keyBookVersion"));
        if (stored.isValid())
            globals.setValue(QStringLiteral("u1_keyBookVersion"), stored);
        words.askIfNewer(latest);
        QCOMPARE(asks, asked ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestHubParts)
#include "tst_hubparts.moc"
