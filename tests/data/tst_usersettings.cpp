// The typed settings over the hub's global variables: what an accessor writes is read
// back by the generic call, from the defaults file after a relaunch, as exactly the text
// the rest of the application reads; and what the generic call stored reads back through
// the accessor. The stored sign-in: a sign-out the disk refuses to save stands at the
// next start, also after another user's sign-in in the same run that the disk refuses too.

#include "base/AppPaths.h"
#include "base/Clock.h"
#include "base/SecretStore.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/HubSignIn.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "support/FileSizeLimit.h"
#include "support/TestDataFolder.h"

#include <QtTest>

namespace {
struct TextSetting
{
    const char *name;
    QLatin1String key;
    QString (*read)();
    void (*write)(const QString &); // none: screens only read it
};

const TextSetting kTextSettings[] = {
    {"real user id", SettingsKeys::kRealUserId, &UserSettings::realUserId, nullptr},
    {"user name", SettingsKeys::kUserName, &UserSettings::userName, &UserSettings::setUserName},
    {"org id", SettingsKeys::kOrgId, &UserSettings::orgId, nullptr},
    {"head image", SettingsKeys::kHeadImage, &UserSettings::headImage, &UserSettings::setHeadImage},
    {"work status", SettingsKeys::kWorkStatus, &UserSettings::workStatus, &UserSettings::setWorkStatus},
    {"tags", SettingsKeys::kTags, &UserSettings::tags, &UserSettings::setTags},
};

struct OnOffSetting
{
    const char *name;
    QLatin1String key;
    bool (*read)();
    void (*write)(bool);
};

const OnOffSetting kSwitches[] = {
    {"sound", SettingsKeys::kSound, &UserSettings::soundOn, &UserSettings::setSoundOn},
    {"vibrate", SettingsKeys::kVibrate, &UserSettings::vibrateOn, &UserSettings::setVibrateOn},
    {"wifi pictures", SettingsKeys::kPicturesOnlyOverWifi, &UserSettings::picturesOnlyOverWifi,
        &UserSettings::setPicturesOnlyOverWifi},
    {"inactive users", SettingsKeys::kShowInactiveUsers, &UserSettings::showsInactiveUsers,
        &UserSettings::setShowsInactiveUsers},
};

// The defaults read back from the file, as at the next start.
void relaunch()
{
    UserDefaults::standard().setStorageFile(UserDefaults::standard().storageFile());
}
} // namespace

class TestUserSettings : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    DataEngine *hub = DataEngine::getInstance();

private slots:
    void cleanup() { Clock::reset(); }

    void textSettingsKeepTheStoredText_data()
    {
        QTest::addColumn<int>("setting");
        for (int i = 0; i < int(std::size(kTextSettings)); ++i)
            QTest::newRow(kTextSettings[i].name) << i;
    }

    void textSettingsKeepTheStoredText()
    {
        QFETCH(int, setting);
        const TextSetting &s = kTextSettings[setting];
        hub->removeGlobalVar(s.key);
        QCOMPARE(s.read(), QString()); // missing reads as empty text

        const QString stored = QStringLiteral("张三, T/S  ");
        hub->setGlobalVar(s.key, stored);
        QCOMPARE(s.read(), stored);
        hub->setGlobalVar(s.key, 42); // a number stored there reads as its text
        QCOMPARE(s.read(), QStringLiteral("42"));

        if (!s.write)
            return;
        s.write(QStringLiteral("新的，值"));
        relaunch();
        const QVariant read = hub->getGlobalVar(s.key);
        QCOMPARE(read.typeId(), int(QMetaType::QString));
        QCOMPARE(read.toString(), QStringLiteral("新的，值"));
        s.write(QString()); // empty text is stored, not a removal
        QVERIFY(hub->getGlobalVar(s.key).isValid());
        QCOMPARE(s.read(), QString());
    }

    void switchesReadTheStoredText_data()
    {
        QTest::addColumn<int>("setting");
        QTest::addColumn<QVariant>("stored"); // invalid: none stored
        QTest::addColumn<bool>("on");
        // Only "OFF" switches sound, vibration and the inactive users off...
        for (int i : {0, 1, 3}) {
            const char *name = kSwitches[i].name;
            QTest::addRow("%s missing", name) << i << QVariant() << true;
            QTest::addRow("%s ON", name) << i << QVariant(QStringLiteral("ON")) << true;
            QTest::addRow("%s OFF", name) << i << QVariant(QStringLiteral("OFF")) << false;
            QTest::addRow("%s off", name) << i << QVariant(QStringLiteral("off")) << true;
            QTest::addRow("%s empty", name) << i << QVariant(QString()) << true;
        }
        // ...and only "ON" switches pictures over Wi-Fi on.
        QTest::addRow("wifi pictures missing") << 2 << QVariant() << false;
        QTest::addRow("wifi pictures ON") << 2 << QVariant(QStringLiteral("ON")) << true;
        QTest::addRow("wifi pictures OFF") << 2 << QVariant(QStringLiteral("OFF")) << false;
        QTest::addRow("wifi pictures 1") << 2 << QVariant(QStringLiteral("1")) << false;
    }

    void switchesReadTheStoredText()
    {
        QFETCH(int, setting);
        QFETCH(QVariant, stored);
        QFETCH(bool, on);
        const OnOffSetting &s = kSwitches[setting];
        hub->removeGlobalVar(s.key);
        hub->setGlobalVar(s.key, stored);
        QCOMPARE(s.read(), on);
    }

    void switchesWriteOnOrOff_data()
    {
        QTest::addColumn<int>("setting");
        for (int i = 0; i < int(std::size(kSwitches)); ++i)
            QTest::newRow(kSwitches[i].name) << i;
    }

    void switchesWriteOnOrOff()
    {
        QFETCH(int, setting);
        const OnOffSetting &s = kSwitches[setting];
        for (const bool on : {false, true}) {
            s.write(on);
            relaunch();
            const QVariant read = hub->getGlobalVar(s.key);
            QCOMPARE(read.typeId(), int(QMetaType::QString));
            QCOMPARE(read.toString(), on ? QStringLiteral("ON") : QStringLiteral("OFF"));
            QCOMPARE(s.read(), on);
        }
    }

    void theUserTypeAndRealId_data()
    {
        QTest::addColumn<QVariant>("stored"); // invalid: none stored
        QTest::addColumn<bool>("staff");
        QTest::addColumn<std::optional<QString>>("realId");
        QTest::newRow("missing") << QVariant() << false << std::optional<QString>();
        QTest::newRow("T") << QVariant(QStringLiteral("T")) << true << std::optional<QString>(QStringLiteral("T"));
        QTest::newRow("S") << QVariant(QStringLiteral("S")) << false << std::optional<QString>(QStringLiteral("S"));
        QTest::newRow("lower t") << QVariant(QStringLiteral("t")) << false
                                 << std::optional<QString>(QStringLiteral("t"));
        QTest::newRow("empty") << QVariant(QString()) << false << std::optional<QString>(QString());
    }

    void theUserTypeAndRealId()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, staff);
        QFETCH(std::optional<QString>, realId);
        for (const QLatin1String key : {SettingsKeys::kUserType, SettingsKeys::kRealId}) {
            hub->removeGlobalVar(key);
            hub->setGlobalVar(key, stored);
        }
        QCOMPARE(UserSettings::isStaff(), staff);
        QCOMPARE(UserSettings::realId(), realId);
        QCOMPARE(UserSettings::storedText(SettingsKeys::kUserType), realId);
    }

    void forgettingTheStoredSignInLeavesEmptyTexts()
    {
        hub->setGlobalVars({{SettingsKeys::kUserId, QStringLiteral("20140001")},
            {SettingsKeys::kUserPassword, QStringLiteral("secret")}});
        QVERIFY(UserSettings::hasStoredSignIn());
        UserSettings::forgetStoredSignIn();
        relaunch();
        QVERIFY(!UserSettings::hasStoredSignIn());
        // Both stay stored, as empty texts: the start reads "" as signed out.
        QCOMPARE(hub->getGlobalVar(SettingsKeys::kUserId), QVariant(QString()));
        QCOMPARE(hub->getGlobalVar(SettingsKeys::kUserPassword), QVariant(QString()));
        hub->removeGlobalVar(SettingsKeys::kUserId);
        QVERIFY(!UserSettings::hasStoredSignIn());
    }

    // The per-user keys are stored names: their texts never change, a missing part
    // written "(null)".
    void perUserKeysKeepTheirStoredTexts_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("address book") << SettingsKeys::addressBookVersion(QStringLiteral("zhangsan"), QVariant())
                                      << "zhangsan_(null)";
        QTest::newRow("address book, no real id") << SettingsKeys::addressBookVersion(QVariant(), QVariant())
                                                  << "(null)_(null)";
        QTest::newRow("schema") << SettingsKeys::schemaVersion(QStringLiteral("20140001")) << "20140001_databaseversion";
        QTest::newRow("schema, no real id") << SettingsKeys::schemaVersion(QVariant()) << "(null)_databaseversion";
        QTest::newRow("word list") << SettingsKeys::wordListVersion(QStringLiteral("u7")) << "u7_keyBookVersion";
        QTest::newRow("word list, nobody signed in") << SettingsKeys::wordListVersion(QString()) << "_keyBookVersion";
        QTest::newRow("any key") << SettingsKeys::ofUser(QStringLiteral("u7"), QStringLiteral("x")) << "u7_x";
    }

    void perUserKeysKeepTheirStoredTexts()
    {
        QFETCH(QString, key);
        QFETCH(QString, text);
        QCOMPARE(key, text);
    }

    void thePublicRefreshIsStampedAsADatabaseDate()
    {
        const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7, 89));
        Clock::setNowProvider([now] { return now; });
        UserSettings::stampPublicRefresh();
        relaunch();
        QCOMPARE(hub->getGlobalVar(SettingsKeys::kLastPublicRefresh), QVariant(QStringLiteral("20260304050607089")));
    }

    // A sign-out whose saves the disk refuses (here a file-size limit, as a full disk
    // would) is not undone by the next start: the files still hold the ids and the
    // passwords, and the start reads them as signed out.
    void aSignOutTheDiskRefusesStandsAtTheNextStart()
    {
        storeSignIn(QStringLiteral("u20140001"));
        QVERIFY(UserSettings::hasStoredSignIn());
        QVERIFY(underFileSizeLimit(0, [this] {
            hub->endSignIn();
            return true;
        }));

        AppPaths::setDataFolder(folder.path()); // the stores read again, as at start
        QCOMPARE(UserDefaults::standard().value(SettingsKeys::kUserId), QVariant(QStringLiteral("u20140001")));
        QVERIFY(!UserSettings::hasStoredSignIn());
        HubSignIn atStart;
        QCOMPARE(atStart.userId(), QString());
        QCOMPARE(atStart.userPassword(), QString());
        QCOMPARE(hub->getGlobalVar(SettingsKeys::kUserPassword), QVariant(QString()));

        // The next sign-in stays from one start to the next.
        storeSignIn(QStringLiteral("u20140002"));
        AppPaths::setDataFolder(folder.path());
        QVERIFY(UserSettings::hasStoredSignIn());
        QCOMPARE(HubSignIn().userId(), QStringLiteral("u20140002"));
        hub->endSignIn();
    }

    // After such a sign-out, another user signs in in the same run and the disk refuses
    // those saves too: the files still hold the first user's sign-in, with their
    // password, and the next start reads it as signed out. The mark made again names the
    // second user, or, where the disk refuses it as well, there is none.
    void anotherSignInAfterARefusedSignOutSignsNobodyIn_data()
    {
        QTest::addColumn<int>("sizeLimit");
        QTest::addColumn<QByteArray>("mark"); // empty: none on disk
        QTest::newRow("every save refused") << 0 << QByteArray();
        QTest::newRow("only the mark taken") << 16 << QByteArray("u20140002");
    }
    void anotherSignInAfterARefusedSignOutSignsNobodyIn()
    {
        QFETCH(int, sizeLimit);
        QFETCH(QByteArray, mark);
        storeSignIn(QStringLiteral("u20140001"));
        QVERIFY(underFileSizeLimit(rlim_t(sizeLimit), [this] {
            hub->endSignIn();
            storeSignIn(QStringLiteral("u20140002"));
            return UserSettings::hasStoredSignIn();
        }));

        AppPaths::setDataFolder(folder.path());
        QFile markFile(AppPaths::preferencesFolder() + QStringLiteral("/signed-in"));
        QCOMPARE(markFile.open(QIODevice::ReadOnly) ? markFile.readAll() : QByteArray(), mark);
        QCOMPARE(UserDefaults::standard().value(SettingsKeys::kUserId), QVariant(QStringLiteral("u20140001")));
        QCOMPARE(SecretStore::instance().value(SettingsKeys::kSignInPassword), std::optional(QStringLiteral("secret")));
        QVERIFY(!UserSettings::hasStoredSignIn());
        HubSignIn atStart;
        QCOMPARE(atStart.userId(), QString());
        QCOMPARE(atStart.userPassword(), QString());
        hub->endSignIn();
    }

    // A sign-in stored by a build from before the mark names none, and one from before
    // marks named their user has an empty mark: each stands as stored.
    void aSignInStoredByAnOlderBuildStands_data()
    {
        QTest::addColumn<bool>("emptyMark");
        QTest::newRow("no mark") << false;
        QTest::newRow("a mark that names nobody") << true;
    }
    void aSignInStoredByAnOlderBuildStands()
    {
        QFETCH(bool, emptyMark);
        if (emptyMark) {
            QFile mark(AppPaths::preferencesFolder() + QStringLiteral("/signed-in"));
            QVERIFY(mark.open(QIODevice::WriteOnly));
            UserDefaults::standard().setValue(SettingsKeys::kSignInMarked, true);
        } else {
            UserDefaults::standard().remove(SettingsKeys::kSignInMarked);
        }
        UserDefaults::standard().setValues({{SettingsKeys::kUserId, QStringLiteral("u20140003")},
            {SettingsKeys::kSignInUserId, QStringLiteral("u20140003")}});
        SecretStore::instance().setValue(SettingsKeys::kSignInPassword, QStringLiteral("secret"));
        AppPaths::setDataFolder(folder.path());
        QVERIFY(UserSettings::hasStoredSignIn());
        HubSignIn atStart;
        QCOMPARE(atStart.userId(), QStringLiteral("u20140003"));
        QCOMPARE(atStart.userPassword(), QStringLiteral("secret"));
        hub->endSignIn();
    }

private:
    void storeSignIn(const QString &userId)
    {
        hub->setUserId(userId);
        hub->setUserPassword(QStringLiteral("secret"));
        hub->setGlobalVars({{SettingsKeys::kUserId, userId}, {SettingsKeys::kUserPassword, QStringLiteral("secret")}});
    }
};

QTEST_GUILESS_MAIN(TestUserSettings)
#include "tst_usersettings.moc"
