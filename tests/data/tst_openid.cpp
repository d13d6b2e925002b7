/*
 * Checks how a user id becomes the OpenId header value of a web request. The app id yields an
 * eight-character key, the user id is encrypted with it, and the base64 text is escaped down to
 * letters and digits. Table tests cover the escaping and the key; the later ones undo the whole
 * chain and look at the finished request.
 */
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/OpenIdUtil.h"
#include "data/ServerEngine.h"
#include "support/TestDataFolder.h"

#include <QRegularExpression>
#include <QtTest>

// The OpenId value of web applications.
class TestOpenId : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    void escapeTable_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << "abcXYZ019" << "abcXYZ019";
        QTest::newRow("i") << "i" << "ii";
        QTest::newRow("plus") << "+" << "ip";
        QTest::newRow("slash") << "/" << "is";
        QTest::newRow("equals") << "=" << "ie";
        QTest::newRow("blank") << " " << "ib";
        QTest::newRow("line feed") << "a\nb" << "ab";
        // Traced: h stays, i gives ii, then ip, is, ie and ib for plus, slash, equals and blank,
        // ii again, and the line feed vanishes.
        QTest::newRow("mixed") << "hi+/= i\n" << "hiiipisieibii";
        QTest::newRow("empty") << "" << "";
    }
    void escapeTable()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(OpenIdUtil::base62Encode(input), output);
    }

    void keyIsTheAppIdWithTheSuffixCutTo8_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("key");
        QTest::newRow("long") << "PUB_1463743319906032" << "PUB_1463";
        QTest::newRow("four") << "APP1" << "APP1Xy8t";
        // The suffix is appended before the cut, so a one-letter id still fills eight characters.
        QTest::newRow("short") << "A" << "AXy8t000";
    }
    void keyIsTheAppIdWithTheSuffixCutTo8()
    {
        QFETCH(QString, appId);
        QFETCH(QString, key);
        QCOMPARE(OpenIdUtil::getOpenIdDesKey(appId), key);
    }

    void valueIsStableLettersAndDigitsAndReversible()
    {
        const QString value = OpenIdUtil::createOpenId("201400123", "PUB_1463743319906032");
        QCOMPARE(OpenIdUtil::createOpenId("201400123", "PUB_1463743319906032"), value);
        QVERIFY(QRegularExpression("^[A-Za-z0-9]+$").match(value).hasMatch());
        // The two app ids differ within their first eight characters; a later difference would
        // leave the key the same.
        QVERIFY(value != OpenIdUtil::createOpenId("201400123", "PUB_9999999999"));
        // Undoing the escapes and the cipher gives the user id back.
        QString base64;
        for (int i = 0; i < value.size(); ++i) {
            if (value[i] != 'i') {
                base64 += value[i];
                continue;
            }
            // An i always opens a pair, so the extra step consumes its second half and stays in
            // range.
            const QChar next = value[++i];
            base64 += next == 'i' ? "i" : next == 'p' ? "+" : next == 's' ? "/" : next == 'e' ? "=" : " ";
        }
        QCOMPARE(ServerEngine::decryptDES(base64, "PUB_1463").value_or(QString()), QStringLiteral("201400123"));
    }

    void requestCarriesTheValue()
    {
        // synCookies is given no user id, so it must be set on the shared engine first.
        DataEngine::getInstance()->setUserId("201400123");
        const QNetworkRequest request = OpenIdUtil::synCookies("http://app.example/auth", "PUB_1463743319906032");
        QCOMPARE(QString::fromLatin1(request.rawHeader("OpenId")),
                 OpenIdUtil::createOpenId("201400123", "PUB_1463743319906032"));
        QCOMPARE(request.url(), QUrl("http://app.example/auth"));
        QCOMPARE(UserDefaults::standard().value("UserAgent").toString(), QStringLiteral("iOS_TZM"));
    }
};

QTEST_MAIN(TestOpenId)
#include "tst_openid.moc"
