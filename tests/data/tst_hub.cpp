/*
 * Drives the shared DataEngine through its public calls and checks what ends up in its getters, in
 * the defaults file and in the user's folders. The slots share one hub and one data folder, so the
 * user id and the global variables carry over from slot to slot, and a slot first sets or removes
 * what it relies on. A relaunch is imitated within the process by pointing the stores at their own
 * files again. Downloads run against a server double that lives for that slot.
 */
#include "base/AppPaths.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/StorageEngine.h"
#include "data/UserSettings.h"
#include "server-double/CampusServerDouble.h"
#include "support/TestDataFolder.h"
#include "support/UnsafeUserIds.h"

#include <QtTest>

class TestHub : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Members are built in the order they are declared, so the data folder is set up before the
    // hub is fetched. Keep folder first.
    DataEngine *hub = DataEngine::getInstance();

private slots:
    // Removal is what makes a variable absent. Setting an invalid QVariant changes nothing, and
    // setting empty text stores a real, valid value.
    void globalVariableRules()
    {
        hub->setGlobalVar("USER_NAME", "张三");
        hub->setGlobalVar("USER_NAME", QVariant()); // a missing value is ignored
        QCOMPARE(hub->getGlobalVar("USER_NAME").toString(), QStringLiteral("张三"));
        hub->setGlobalVar("USER_NAME", "");
        QVERIFY(hub->getGlobalVar("USER_NAME").isValid()); // empty text is not missing
        hub->removeGlobalVar("USER_NAME");
        QVERIFY(!hub->getGlobalVar("USER_NAME").isValid());
        // Keys may hold "/" and "." (typed user names become parts of key names).
        hub->setGlobalVar("a/b.c_keyBookVersion", "3");
        QCOMPARE(hub->getGlobalVar("a/b.c_keyBookVersion").toString(), QStringLiteral("3"));
    }

    // A batch follows the same rules as single sets, entry by entry: "S" and then "T" for one name
    // leaves "T", and empty text is still saved.
    void variablesSetTogetherAreAllSavedAndReadBack()
    {
        hub->setGlobalVar("USER_EMAIL", "old@example.com");
        hub->setGlobalVars({{"USER_NAME", "李四"},
                            {"USER_EMAIL", QVariant()}, // missing: the old value stays
                            {"USER_PASSWORD", "batch-secret"},
                            {"LOGIN_USER_TYPE", "S"},
                            {"LOGIN_USER_TYPE", "T"}, // the later one holds
                            {"LOGIN_USER_TAGS", ""}});
        // A relaunch: the defaults are read back from the file.
        UserDefaults::standard().setStorageFile(UserDefaults::standard().storageFile());
        QCOMPARE(hub->getGlobalVar("USER_NAME").toString(), QStringLiteral("李四"));
        QCOMPARE(hub->getGlobalVar("USER_EMAIL").toString(), QStringLiteral("old@example.com"));
        QCOMPARE(hub->getGlobalVar("LOGIN_USER_TYPE").toString(), QStringLiteral("T"));
        QVERIFY(hub->getGlobalVar("LOGIN_USER_TAGS").isValid());
        QCOMPARE(hub->getGlobalVar("USER_PASSWORD").toString(), QStringLiteral("batch-secret"));
        // The raw bytes of the file are searched, not one key, so the password's plain text is
        // found under whatever name it was written.
        QFile defaults(UserDefaults::standard().storageFile());
        QVERIFY(defaults.open(QIODevice::ReadOnly));
        QVERIFY(!defaults.readAll().contains("batch-secret"));
    }

    void addressBookVersionKey()
    {
        hub->removeGlobalVar("LOGIN_USER_REALID");
        // A missing part of the key is written as "(null)", so the key keeps its two-part shape
        // before the user's details are known.
        QCOMPARE(hub->addressBookVersionKey(), QStringLiteral("(null)_(null)"));
        hub->setGlobalVar("LOGIN_USER_REALID", "20140001");
        QCOMPARE(hub->addressBookVersionKey(), QStringLiteral("20140001_(null)"));
    }

    void serverUriJoinsProjectAndEndpoint()
    {
        hub->serverEngine()->setServerProjectName("mqtt");
        hub->serverEngine()->setServerUri("execute.jsp");
        QCOMPARE(hub->serverEngine()->serverUri(), QStringLiteral("mqtt/execute.jsp"));
    }

    void signInSurvivesRelaunchAndPasswordStaysOutOfDefaults()
    {
        QVERIFY(hub->setUserId("20140001"));
        hub->setUserPassword("pa55-word");
        // A relaunch: the stores are read back from disk, the hub's cache is empty.
        AppPaths::setDataFolder(folder.path());
        // The password is not set again after this, so it has to outlast the user id being removed
        // and put back.
        hub->removeGlobalVar("userId");
        hub->setGlobalVar("userId", "20140001");
        QCOMPARE(hub->userId(), QStringLiteral("20140001"));
        QCOMPARE(hub->userPassword(), QStringLiteral("pa55-word"));

        QFile defaults(UserDefaults::standard().storageFile());
        QVERIFY(defaults.open(QIODevice::ReadOnly));
        QVERIFY(!defaults.readAll().contains(QStringLiteral("pa55-word").toUtf8()));
        const QString secrets = AppPaths::preferencesFolder() + "/secrets.dat";
        const QFileDevice::Permissions perms = QFile::permissions(secrets);
        QVERIFY(perms & QFileDevice::ReadOwner);
        // The mask keeps just the read and write bits of group and others. Mode 0600 leaves
        // nothing and passes; mode 0640 leaves ReadGroup and fails. Execute bits are not compared.
        QCOMPARE(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
    }

    // Sign-out and the forced sign-out end a sign-in with one call: nothing of it is
    // left for a late reply, the next user or the next start.
    void endingASignInLeavesNothingOfIt()
    {
        QVERIFY(hub->setUserId("20140001"));
        hub->setUserPassword("pa55-word");
        // These login variables are separate from the hub's own user id and password, so ending
        // the sign-in has to clear both sets.
        hub->setGlobalVars({{"USER_ID", "zhangsan"}, {"USER_PASSWORD", "pa55-word"}});
        hub->setKeyWordList(QStringList{QStringLiteral("违禁")});
        hub->msgEngine()->setMqttState(2);
        // Taken before the end, this stamp stands for a request still on its way, whose reply must
        // be turned down afterwards.
        const SignInStamp ended = hub->currentSignIn();

        hub->endSignIn();

        QVERIFY(!hub->stillCurrent(ended, "a reply of the ended sign-in"));
        QCOMPARE(hub->userId(), QString());
        QCOMPARE(hub->userPassword(), QString());
        QCOMPARE(hub->msgEngine()->mqttState(), 0);
        // No list at all is expected here, which is different from a list without words.
        QCOMPARE(hub->keyWordList(), std::nullopt);
        // A relaunch: the defaults are read back from the file.
        UserDefaults::standard().setStorageFile(UserDefaults::standard().storageFile());
        // Checked after the file is read again, so a value cleared in memory but left on disk
        // would show up here.
        QVERIFY(!UserSettings::hasStoredSignIn());
        QCOMPARE(hub->getGlobalVar("USER_PASSWORD").toString(), QString());
    }

    void userFolders()
    {
        QVERIFY(hub->setUserId("20140001"));
        // The folder getters end in "/", so callers can append a file name directly. User 20140001
        // gets docs + "20140001/", with "data/" below it.
        const QString docs = AppPaths::documentsFolder() + "/";
        QCOMPARE(hub->appPath(), docs);
        QCOMPARE(hub->mainPath(), docs + "20140001/");
        QCOMPARE(hub->dataPath(), docs + "20140001/data/");
        // Getting the path is enough: the cache folder must exist by the time the caller has it.
        QVERIFY(QFileInfo(hub->cachePath()).isDir());
        // An empty id means signed out. Canonical paths are compared next, so a trailing slash
        // makes no difference.
        hub->setUserId("");
        // Signed out: the documents folder itself.
        QCOMPARE(QDir(hub->mainPath()).canonicalPath(), QDir(docs).canonicalPath());
    }

    void unsafeUserIdsAreRefused_data()
    {
        QTest::addColumn<QString>("id");
        // One row for each id of the shared list, so an id added there is tested here without
        // further changes.
        for (const auto &[name, id] : unsafeUserIds())
            QTest::newRow(name) << id;
    }
    void unsafeUserIdsAreRefused()
    {
        QFETCH(QString, id);
        // Starting signed out means a refused id must leave the user id empty, not merely unlike
        // the unsafe one.
        hub->setUserId("");
        QVERIFY(!hub->setUserId(id));
        QCOMPARE(hub->userId(), QString());
        // Also when the unsafe id reached the stored variable another way.
        hub->setGlobalVar("userId", id);
        // setGlobalVar reports no refusal, so the check is on reading: userId() must not hand out
        // the unsafe id.
        QCOMPARE(hub->userId(), QString());
        // The hub is shared, so whatever this row left in the variable is cleared before the next
        // row or slot.
        hub->setUserId("");
    }

    void textFiles()
    {
        const QString path = hub->appPath() + "note.txt";
        // A file that does not exist reads as nullopt, which callers can tell from a file with
        // empty text.
        QCOMPARE(StorageEngine::readFile(path), std::nullopt);
        QVERIFY(StorageEngine::writeFile(path, QStringLiteral("星园")));
        QCOMPARE(StorageEngine::readFile(path), std::optional<QString>(QStringLiteral("星园")));
        QVERIFY(StorageEngine::removeFile(path));
        QVERIFY(!StorageEngine::checkPath(path));
    }

    void downloads()
    {
        CampusServerDouble server;
        QVERIFY(server.listen());
        // The user must be set before the local path is asked for, because that path lies under
        // the user's main folder.
        hub->setUserId("20140001");
        const QString url = server.fileEngineUrl() + "/voice/a.amr";
        // This gives the local path for a URL whether or not the file is there yet. Nothing has
        // been downloaded at this point.
        const QString path = StorageEngine::reloadNetFile(url);
        QVERIFY(path.startsWith(hub->mainPath()));

        server.setFile("/voice/a.amr", "first");
        QVERIFY(StorageEngine::downloadNetFile(url));
        QCOMPARE(StorageEngine::readFile(path), std::optional<QString>("first"));
        server.setFile("/voice/a.amr", "second");
        // A file already on disk does not stop the download: the second call fetches again and
        // replaces "first" with "second".
        QVERIFY(StorageEngine::downloadNetFile(url));
        QCOMPARE(StorageEngine::readFile(path), std::optional<QString>("second"));

        // A 404 page is not the file: failure, and the earlier file stays.
        QVERIFY(!StorageEngine::downloadNetFile(server.fileEngineUrl() + "/voice/missing.amr"));
        // A failed download must not leave a file behind, since a later look at the path would
        // take the error page for the voice file.
        QVERIFY(!QFile::exists(StorageEngine::reloadNetFile(server.fileEngineUrl() + "/voice/missing.amr")));
        // A URL that is not fetched over the network counts as a failure, and so does a server
        // that cannot be reached.
        QVERIFY(!StorageEngine::downloadNetFile("file:///etc/passwd"));
        QVERIFY(!StorageEngine::downloadNetFile("http://127.0.0.1:1/unreachable"));
        QCOMPARE(StorageEngine::readFile(path), std::optional<QString>("second"));
    }
};

// This main creates a QCoreApplication, which gives the network calls an event loop without
// needing a display. The moc include below is needed because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestHub)
#include "tst_hub.moc"
