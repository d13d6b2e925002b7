// The hub's parts on their own, each a fresh instance over a fresh data folder: the
// sign-in's rules for user ids and its generation, the sign-in a batch pins on its
// thread, the global variables that reach the sign-in's copies, and the word list's
// owner and version check.

#include "base/UserDefaults.h"
#include "data/GlobalVariables.h"
#include "data/HubSignIn.h"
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
    // Qt runs this before each slot and each data row. The HubSignIn objects are new every time,
    // but the standard defaults are shared by the whole process, so an id stored by one row would
    // otherwise be read by the next.
    void init()
    {
        UserDefaults::standard().remove(QStringLiteral("userId"));
    }

    void signInTakesOnlyPlainUserIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("taken");
        QTest::newRow("digits") << QStringLiteral("20140001") << true;
        // The empty id is accepted, because setting it is how a user signs out.
        QTest::newRow("signed out") << QString() << true;
        for (const auto &[name, id] : unsafeUserIds())
            QTest::newRow(name) << id << false;
    }

    void signInTakesOnlyPlainUserIds()
    {
        QFETCH(QString, id);
        QFETCH(bool, taken);
        HubSignIn signIn;
        // A known user comes first, so a refusal can be seen to keep "before" both in memory and
        // in the store.
        QVERIFY(signIn.setUserId(QStringLiteral("before")));
        const SignInStamp stamp = signIn.current();
        // For "20140001" the call returns true, the id changes and the older stamp goes stale. For
        // an unsafe id it returns false and the stamp stays current.
        QCOMPARE(signIn.setUserId(id), taken);
        QCOMPARE(signIn.userId(), taken ? id : QStringLiteral("before"));
        // Only a change of user makes earlier replies stale.
        QCOMPARE(signIn.stillCurrent(stamp, "test"), !taken);
        // A fresh sign-in reads what was stored.
        QCOMPARE(HubSignIn().userId(), taken ? id : QStringLiteral("before"));
    }

    void globalVariablesReachTheSignInsCopies_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QVariant>("value"); // invalid: the variable is removed
        QTest::addColumn<QString>("userId");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("signInChanged");
        // Rows start from user "u1" with password "p1"; the last three columns give the state
        // after one change. Here the id becomes "u2", the password stays "p1" and the old stamp
        // goes stale.
        QTest::newRow("user id set") << "userId" << QVariant("u2") << "u2" << "p1" << true;
        QTest::newRow("user id removed") << "userId" << QVariant() << "" << "p1" << true;
        // A new password is still the same user's sign-in, so replies on their way stay welcome.
        QTest::newRow("password set") << "userPassword" << QVariant("p2") << "u1" << "p2" << false;
        QTest::newRow("password removed") << "userPassword" << QVariant() << "u1" << "" << false;
        // This QVariant has a type but a null value, so isValid() is true and the row goes through
        // setValue(), not remove().
        QTest::newRow("null leaves it") << "userId" << QVariant(QMetaType::fromType<QString>()) << "u1" << "p1"
                                        << false;
        QTest::newRow("another variable") << "USER_NAME" << QVariant("张三") << "u1" << "p1" << false;
    }

    void globalVariablesReachTheSignInsCopies()
    {
        QFETCH(QString, name);
        QFETCH(QVariant, value);
        QFETCH(QString, userId);
        QFETCH(QString, password);
        QFETCH(bool, signInChanged);
        HubSignIn signIn;
        GlobalVariables globals(signIn);
        QVERIFY(signIn.setUserId(QStringLiteral("u1")));
        signIn.setUserPassword(QStringLiteral("p1"));
        // Reading the password once lets the sign-in hold its own copy, so the change below has to
        // reach that copy and not just the store.
        QCOMPARE(signIn.userPassword(), QStringLiteral("p1"));
        const SignInStamp stamp = signIn.current();
        if (value.isValid())
            globals.setValue(name, value);
        else
            globals.remove(name);
        QCOMPARE(signIn.userId(), userId);
        QCOMPARE(signIn.userPassword(), password);
        QCOMPARE(!signIn.stillCurrent(stamp, "test"), signInChanged);
    }

    void aPinnedBatchKeepsItsSignIn()
    {
        HubSignIn signIn;
        HubSignIn other;
        QVERIFY(signIn.setUserId(QStringLiteral("u1")));
        const SignInStamp before = signIn.current();
        {
            // The pin refers to this local object, so unpin() must run before the block ends.
            // Otherwise the thread would be left pointing at a destroyed object.
            PinnedSignIn pinned;
            QVERIFY(signIn.pin(&pinned));
            PinnedSignIn inner;
            QVERIFY(!signIn.pin(&inner)); // it shares the outer batch
            // Pinning does not block a change of user; it only hides the change from the thread
            // that holds the pin.
            QVERIFY(signIn.setUserId(QStringLiteral("u2")));
            // This thread goes on in the batch's sign-in...
            QCOMPARE(signIn.userId(), QStringLiteral("u1"));
            QCOMPARE(signIn.current().generation, before.generation);
            // current() answers from the pin, but stillCurrent() judges by the real sign-in. A
            // batch can therefore go on as "u1" and still learn that its user has gone.
            QVERIFY(!signIn.stillCurrent(before, "test"));
            // ...another thread, and another sign-in object, do not.
            QString elsewhere;
            // The pin belongs to one thread. Joining at once makes it safe to read elsewhere on
            // the next line.
            std::thread([&] { elsewhere = signIn.userId(); }).join();
            QCOMPARE(elsewhere, QStringLiteral("u2"));
            // This object was never given a user, so "u2" comes from the shared defaults, and the
            // pin on signIn does not affect it.
            QCOMPARE(other.userId(), QStringLiteral("u2"));
            QCOMPARE(HubSignIn::pinnedHere(), &pinned);
            // One call is enough: the inner pin was turned down, so there is nothing of it to
            // undo.
            HubSignIn::unpin();
        }
        QVERIFY(!HubSignIn::pinnedHere());
        QCOMPARE(signIn.userId(), QStringLiteral("u2"));
    }

    void theWordListBelongsToItsUser()
    {
        HubSignIn signIn;
        GlobalVariables globals(signIn);
        // The callback is what asks the server for a list. This slot does not test asking, so it
        // does nothing.
        SensitiveWords words(signIn, globals, [] {});
        QVERIFY(signIn.setUserId(QStringLiteral("u1")));
        QVERIFY(!words.list());
        words.setList(QStringList{QStringLiteral("坏词")});
        QCOMPARE(words.list(), std::optional<QStringList>(QStringList{QStringLiteral("坏词")}));
        QVERIFY(signIn.setUserId(QStringLiteral("u2")));
        // Nothing told the word list about the new user. It has to compare its owner with the
        // sign-in when it is read.
        QVERIFY(!words.list());
        // Entries that are not strings are dropped, not converted: the number 3 does not become
        // the word "3".
        QCOMPARE(SensitiveWords::wordsOf({QStringLiteral("a"), 3, QVariantMap(), QStringLiteral("b")}),
                 QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    void aNewerWordListIsAskedFor_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: none stored
        QTest::addColumn<QVariant>("latest");
        QTest::addColumn<bool>("asked");
        QTest::newRow("same") << QVariant("3") << QVariant("3") << false;
        // Versions are compared by their text, so a stored "3" matches the number 3 and no request
        // is made.
        QTest::newRow("same as a number") << QVariant("3") << QVariant(3) << false;
        QTest::newRow("newer") << QVariant("3") << QVariant("4") << true;
        QTest::newRow("none stored") << QVariant() << QVariant("3") << true;
        QTest::newRow("no version sent") << QVariant("3") << QVariant() << true;
        // A null in the reply is a valid QVariant, unlike the row above, yet it too counts as no
        // known version and leads to a request.
        QTest::newRow("null version sent") << QVariant("3") << QVariant::fromValue(nullptr) << true;
    }

    void aNewerWordListIsAskedFor()
    {
        QFETCH(QVariant, stored);
        QFETCH(QVariant, latest);
        QFETCH(bool, asked);
        HubSignIn signIn;
        GlobalVariables globals(signIn);
        int asks = 0;
        // Counting the calls instead of setting a flag also catches a list that is asked for
        // twice.
        SensitiveWords words(signIn, globals, [&asks] { ++asks; });
        QVERIFY(signIn.setUserId(QStringLiteral("u1")));
        // The version is stored under the user's id plus "_keyBookVersion" and outlasts these
        // objects. init() does not clear it, so the value of the row before is removed here.
        globals.remove(QStringLiteral("u1_keyBookVersion"));
        if (stored.isValid())
            globals.setValue(QStringLiteral("u1_keyBookVersion"), stored);
        words.askIfNewer(latest);
        QCOMPARE(asks, asked ? 1 : 0);
    }
};

QTEST_GUILESS_MAIN(TestHubParts)
#include "tst_hubparts.moc"
