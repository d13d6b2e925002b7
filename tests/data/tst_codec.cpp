/*
 * Checks the envelope codec from the raw cipher up to the command built from it. Fixed vectors pin
 * the cipher's output, round trips check that both directions agree on longer input, and damaged
 * input must give an empty optional instead of partial text. The large-text tests replace the
 * starter of helper threads through a process-wide hook, and the envelope test writes to the
 * shared DataEngine, so both put that state back for the tests that follow. No server is
 * contacted.
 */
#include "data/DataEngine.h"
#include "data/EnvelopeCipher.h"
#include "data/ServerEngine.h"
#include "support/TestDataFolder.h"

#include <QtTest>

#include <atomic>
#include <system_error>

namespace {
// Bytes of no pattern, of the given size.
QByteArray noise(qsizetype size)
{
    // The buffer starts with undefined contents, which is fine because the loop writes each byte
    // before anything reads it.
    QByteArray bytes(size, Qt::Uninitialized);
    // A xorshift generator with a fixed start, so every run gets the same bytes. The start must
    // not be zero, because shifting and xoring zero gives zero again.
    quint32 x = 2463534242u;
    for (char &c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return bytes;
}

// A helper thread starter that starts threads until `refuseFrom` have been asked for,
// then fails as the system does when it has no thread to give.
std::atomic<int> startsAsked{0};
// With 1 here, the first ask sees a count of 0 and gets a thread, and the second sees 1 and is
// refused. With 0 the first ask is refused already.
std::atomic<int> refuseFrom{0};
std::thread startUntilRefused(std::function<void()> work)
{
    // The count goes up before the refusal, so refused asks are counted too.
    // largeTextWhenThreadsCannotStart() relies on that to prove that a refusal took place.
    if (startsAsked++ >= refuseFrom)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
    return std::thread(std::move(work));
}
}

// Vectors made outside the project with the openssl command line (legacy provider),
// key "90461735", IV 0b060d030f090e0c.
class TestCodec : public QObject
{
    Q_OBJECT
    TestDataFolder folder;

private slots:
    // The lengths show the padding rule: 7 bytes fill one block of 8 with one byte of padding,
    // while 8 bytes take a second block that is padding alone. The Chinese text is 12 bytes in
    // UTF-8 and so becomes 16.
    void knownAnswers_data()
    {
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("cipher");
        QTest::newRow("empty") << QString() << "b3dFMqgINnM=";
        QTest::newRow("[]") << "[]" << "YGaIqA+MUB0=";
        QTest::newRow("7 bytes") << "1234567" << "zQQ/mteG5ck=";
        QTest::newRow("8 bytes") << "12345678" << "AfvPJs4Yc+uZ7ic4oE2Wig==";
        QTest::newRow("chinese") << QStringLiteral("掌上星园") << "ntFbj/bqZWx3E6pa7xTurw==";
    }
    void knownAnswers()
    {
        QFETCH(QString, plain);
        QFETCH(QString, cipher);
        QCOMPARE(ServerEngine::encryptDES(plain, QStringLiteral("90461735")), std::optional<QString>(cipher));
        QCOMPARE(ServerEngine::decryptDES(cipher, QStringLiteral("90461735")), std::optional<QString>(plain));
    }

    // Mixes characters of one, three and four UTF-8 bytes; the star is also a surrogate pair in
    // QString. A round trip alone would pass if both directions shared an error, which is why
    // knownAnswers() compares with outside vectors.
    void roundTripOfChineseText()
    {
        const QString text = QStringLiteral("星园大学 掌上星园：你好，世界！🌟 1234567890");
        const auto cipher = ServerEngine::encryptDES(text, QStringLiteral("90461735"));
        QVERIFY(cipher);
        QCOMPARE(ServerEngine::decryptDES(*cipher, QStringLiteral("90461735")), std::optional<QString>(text));
    }

    // A text of megabytes is deciphered in parts side by side: every part must join.
    void largeTextRoundTrip()
    {
        // The 5 odd bytes leave the last block part full, so the final part has padding to strip
        // while the parts before it have none.
        const QByteArray plain = noise(3 * 1024 * 1024 + 5);
        const auto cipher = EnvelopeCipher::encryptBytes(plain, "90461735");
        QVERIFY(cipher);
        QCOMPARE(EnvelopeCipher::decryptBytes(*cipher, "90461735"), std::optional<QByteArray>(plain));
        QByteArray damaged = *cipher;
        damaged[damaged.size() - 1] = char(damaged.at(damaged.size() - 1) ^ 0x55); // its padding no longer reads
        // Only the last block is damaged, yet the whole result must be empty: the megabytes that
        // deciphered well are not handed back.
        QCOMPARE(EnvelopeCipher::decryptBytes(damaged, "90461735"), std::nullopt);
    }

    // A helper thread that cannot start leaves its part to the calling thread.
    void largeTextWhenThreadsCannotStart_data()
    {
        QTest::addColumn<int>("started"); // helper threads that start before the refusals
        QTest::newRow("none starts") << 0;
        QTest::newRow("the second cannot start") << 1;
    }
    void largeTextWhenThreadsCannotStart()
    {
        QFETCH(int, started);
        // With one processor no helper is asked for, so there would be no refusal to test.
        if (std::thread::hardware_concurrency() < 2)
            QSKIP("one processor: a large text is deciphered in one part");
        const QByteArray plain = noise(2 * 1024 * 1024 + 3);
        const auto cipher = EnvelopeCipher::encryptBytes(plain, "90461735");
        QVERIFY(cipher);
        // Both counters are globals that outlive a data row, so they are set anew before the
        // starter is installed.
        startsAsked = 0;
        refuseFrom = started;
        EnvelopeCipher::setHelperThreadStarter(&startUntilRefused);
        const auto deciphered = EnvelopeCipher::decryptBytes(*cipher, "90461735");
        // Cleared before the checks, since a failing check returns from the function at once and
        // would leave the refusing starter in place for later tests.
        EnvelopeCipher::setHelperThreadStarter(nullptr);
        // Shows that a start was really refused: at least one ask when none may start, at least
        // two when one may. Without it the comparison below could pass with the fallback never
        // used.
        QVERIFY(startsAsked > started);
        QCOMPARE(deciphered, std::optional<QByteArray>(plain));
    }

    // Each row fails at a later stage than the one before: the alphabet, the block length ("YWJj"
    // is the 3 bytes "abc"), the padding, and last the conversion to text.
    void undecodableGivesNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not base64") << "<html>";
        QTest::newRow("not a whole block") << "YWJj";
        QTest::newRow("wrong padding") << QString::fromLatin1(QByteArray(16, 'A').toBase64());
        // "\xff\xfe" enciphered under the key: valid cipher text, but not UTF-8.
        QTest::newRow("not utf-8") << QString::fromLatin1(
            EnvelopeCipher::encryptBytes(QByteArray("\xff\xfe"), "90461735")->toBase64());
    }
    void undecodableGivesNothing()
    {
        QFETCH(QString, text);
        QCOMPARE(ServerEngine::decryptDES(text, QStringLiteral("90461735")), std::nullopt);
        QCOMPARE(ServerEngine::decodeCmd(text), std::nullopt);
    }

    // White space and "=" are skipped wherever they stand, and missing padding is accepted. Two
    // left-over characters give one byte and three give two, but a single one holds just 6 bits,
    // too few for a byte, so that text is refused. Empty text succeeds with no bytes, which
    // differs from a failure.
    void lenientBase64_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("ok");
        QTest::newRow("empty") << QString() << QByteArray() << true;
        QTest::newRow("plain") << "YWJj" << QByteArray("abc") << true;
        QTest::newRow("white space anywhere") << " YW\nJj\r\n\tZA== " << QByteArray("abcd") << true;
        QTest::newRow("= inside") << "YW=Jj" << QByteArray("abc") << true;
        QTest::newRow("last group of two") << "YWJjZA" << QByteArray("abcd") << true;
        QTest::newRow("last group of three") << "YWJjZGU" << QByteArray("abcde") << true;
        QTest::newRow("last group of one") << "YWJjZ" << QByteArray() << false;
        QTest::newRow("stray asterisk") << "YW*Jj" << QByteArray() << false;
        QTest::newRow("non-ascii") << QStringLiteral("YWJj星") << QByteArray() << false;
    }
    void lenientBase64()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, ok);
        const auto decoded = ServerEngine::dataWithBase64EncodedString(text);
        QCOMPARE(decoded.has_value(), ok);
        if (ok)
            QCOMPARE(*decoded, bytes);
    }

    void envelopeHeadBeforeAndAfterSignIn()
    {
        DataEngine *hub = DataEngine::getInstance();
        hub->setAppId(QStringLiteral("mobile_XYU"));
        hub->setUserId(QString());
        hub->setUserPassword(QString());
        ServerEngine engine;

        // Encodes a command and decodes it again, so the checks below read what a receiver would
        // find in the envelope.
        auto head = [&](const QVariantMap &params) {
            const auto text = engine.encodeCmd(QStringLiteral("checkIn"), params);
            const auto envelope = ServerEngine::decodeCmd(*text);
            return *envelope;
        };
        QVariantMap before = head({});
        QCOMPARE(before.value("data").toMap(), QVariantMap());
        QVariantMap h = before.value("head").toMap();
        QCOMPARE(h.value("command_id").toString(), QStringLiteral("checkIn"));
        QCOMPARE(h.value("request_tick").toString(), QString(""));
        QCOMPARE(h.value("terminal_name").toString(), QStringLiteral("iOS"));
        QCOMPARE(h.value("app_id").toString(), QStringLiteral("mobile_XYU"));
        QCOMPARE(h.value("user_id").toString(), QString(""));
        QCOMPARE(h.value("user_password").toString(), QString(""));
        QCOMPARE(h.value("terminal_id").toString().size(), 36);
        // A missing key also reads as an empty string above, so the count is what notices a key
        // added or dropped.
        QCOMPARE(h.size(), 9);

        // The same engine is used after the hub changes, so the head must be filled from the hub
        // at each encodeCmd(), not once at construction.
        hub->setUserId(QStringLiteral("20140001"));
        hub->setUserPassword(QStringLiteral("s3cret+/="));
        QVariantMap after = head({{"USER_NAME", "20140001"}});
        h = after.value("head").toMap();
        QCOMPARE(h.value("user_id").toString(), QStringLiteral("20140001"));
        QCOMPARE(h.value("user_password").toString(), QStringLiteral("s3cret+/="));
        QCOMPARE(after.value("data").toMap().value("USER_NAME").toString(), QStringLiteral("20140001"));
        hub->setUserId(QString());
        hub->setUserPassword(QString());
    }

    // A machine not in the table comes back as it was given. Matching is by exact case, so
    // "iphone6,2" counts as unknown although "iPhone6,2" has a name.
    void deviceTable_data()
    {
        QTest::addColumn<QString>("machine");
        QTest::addColumn<QString>("name");
        QTest::newRow("iPhone6,2") << "iPhone6,2" << "iPhone 5s";
        QTest::newRow("iPad4,4") << "iPad4,4" << "iPad mini";
        QTest::newRow("x86_64") << "x86_64" << "Simulator";
        QTest::newRow("unknown is sent unchanged") << "iPhone7,2" << "iPhone7,2";
        QTest::newRow("case matters") << "iphone6,2" << "iphone6,2";
    }
    void deviceTable()
    {
        QFETCH(QString, machine);
        QFETCH(QString, name);
        QCOMPARE(DataEngine::osNameForMachine(machine), name);
    }
};

QTEST_GUILESS_MAIN(TestCodec)
#include "tst_codec.moc"
