// The JSON object reader gives exactly what Qt's reader gives (the same keys, value
// types, texts, nulls and empty texts), or none for what it leaves to Qt's reader;
// it never accepts what Qt's reader refuses.

#include "data/JsonReader.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// JSON text written with ' for ".
QByteArray j(const char *text)
{
    // Each apostrophe becomes a quotation mark, so a row written through this helper can't hold an
    // apostrophe of its own.
    return QByteArray(text).replace('\'', '"');
}

// Gives none both for a parse error and for a document whose top is a list, as an object is the
// one shape compared here.
std::optional<QVariantMap> qtReading(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object().toVariantMap();
}

// Equal values of equal types all the way down; a null text differs from an empty one.
bool same(const QVariant &a, const QVariant &b, QString *where)
{
    // Types are compared before values because QVariant's own comparison converts between number
    // types: a whole number 1 and a double 1.0 would otherwise pass as equal.
    if (a.typeId() != b.typeId()) {
        *where
            = QStringLiteral("%1 against %2").arg(QString::fromLatin1(a.typeName()), QString::fromLatin1(b.typeName()));
        return false;
    }
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // QMap gives its keys sorted, so the order in the text plays no part. Once the key lists
        // are equal, each lookup in y below finds its key.
        if (x.keys() != y.keys()) {
            *where = QStringLiteral("keys");
            return false;
        }
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            // Each level puts its key in front as the recursion returns, so a differing text under
            // 'c' and then 'd' is reported as "c/d/value x against y". List positions are not
            // added.
            if (!same(it.value(), y.value(it.key()), where)) {
                where->prepend(it.key() + QLatin1Char('/'));
                return false;
            }
        }
        return true;
    }
    case QMetaType::QVariantList: {
        const QVariantList x = a.toList(), y = b.toList();
        if (x.size() != y.size()) {
            *where = QStringLiteral("list size");
            return false;
        }
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i), where))
                return false;
        return true;
    }
    case QMetaType::QString:
        // QString's comparison takes a null text and an empty one as equal, so the final
        // comparison would miss this difference.
        if (a.toString().isNull() != b.toString().isNull()) {
            *where = QStringLiteral("null text against empty text");
            return false;
        }
        break;
    default:
        break;
    }
    if (a != b) {
        *where = QStringLiteral("value %1 against %2").arg(a.toString(), b.toString());
        return false;
    }
    return true;
}
} // namespace

// Qt's reader supplies the expected values: the tables say only whether a text is to be read, and
// what was read is compared with qtReading() through same().
class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("read"); // false: left to Qt's reader

        QTest::newRow("empty object") << QByteArray("{}") << true;
        QTest::newRow("spaces around") << QByteArray(" \t\r\n{ \"a\" : 1 } \n") << true;
        QTest::newRow("scalars") << j("{'s':'x','i':12,'n':-7,'z':-0,'t':true,'f':false,'u':null}") << true;
        QTest::newRow("empty texts and keys") << j("{'':'','e':''}") << true;
        QTest::newRow("nested") << j("{'a':[1,[],{},[{'b':[null]}]],'c':{'d':{'e':'f'}}}") << true;
        QTest::newRow("largest whole numbers") << j("{'a':999999999999999999,'b':-999999999999999999}") << true;
        QTest::newRow("chinese") << j("{'姓名':'王伟伟','学院':'计算机科学与技术'}") << true;
        QTest::newRow("emoji and noncharacter") << QByteArray("{\"a\":\"\xf0\x9f\x8c\x9f\xef\xbf\xbe\"}") << true;
        QTest::newRow("byte order mark inside a text") << QByteArray("{\"a\":\"x\xef\xbb\xbf\"}") << true;
        QTest::newRow("escapes") << QByteArray(
            "{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u661f\\u0000\",\"k\\\"ey\":1}")
                                 << true;
        QTest::newRow("a text repeated") << j("{'a':['U','U','U'],'b':{'U':'U'}}") << true;
        QTest::newRow("delete character") << QByteArray("{\"a\":\"\x7f\"}") << true;
        // Each text holds something that could pass for the end of an element or list. The second
        // is a lone escaped backslash, whose closing quote must not be taken as escaped. This
        // matters most when the list is cut into pieces.
        QTest::newRow("commas and brackets in texts")
            << QByteArray("{\"a\":[\"x,]\",\"\\\\\",\"\\\"],[\",{\"k,\":[\"]\"]},[1,[2,3]],\"}\"]}") << true;

        // Left to Qt's reader, which reads them.
        QTest::newRow("fraction") << j("{'a':0.5}") << false;
        QTest::newRow("whole fraction") << j("{'a':1.0}") << false;
        QTest::newRow("exponent") << j("{'a':1e2}") << false;
        // This is the largest signed 64-bit number, so it would fit, yet it is left to Qt: the
        // longest numbers expected to be read, above, have 18 digits.
        QTest::newRow("19 digits") << j("{'a':9223372036854775807}") << false;
        QTest::newRow("beyond 64 bits") << j("{'a':9223372036854775808}") << false;
        // The same character as in the emoji row, which is read there as raw UTF-8 bytes; written
        // as two escapes it is left to Qt.
        QTest::newRow("surrogate pair") << j("{'a':'\\ud83c\\udf1f'}") << false;
        QTest::newRow("lone surrogate") << j("{'a':'\\ud800'}") << false;
        QTest::newRow("control character") << QByteArray("{\"a\":\"\x01\"}") << false;
        QTest::newRow("key twice") << j("{'a':1,'a':2}") << false;
        // The position decides: the same three bytes after an x are read, in a row above.
        QTest::newRow("byte order mark starting a text") << QByteArray("{\"a\":\"\xef\xbb\xbfx\"}") << false;
        QTest::newRow("byte order mark first") << QByteArray("\xef\xbb\xbf{\"a\":1}") << false;
        QTest::newRow("deep") << QByteArray("{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}") << false;

        // Refused by Qt's reader.
        QTest::newRow("list at the top") << QByteArray("[1]") << false;
        QTest::newRow("nothing") << QByteArray("") << false;
        QTest::newRow("cut off") << j("{'a':[1,2") << false;
        QTest::newRow("cut off in a text") << j("{'a':'xy") << false;
        QTest::newRow("cut off in an escape") << QByteArray("{\"a\":\"\\") << false;
        QTest::newRow("garbage after") << j("{'a':1}x") << false;
        QTest::newRow("trailing comma") << j("{'a':[1,],'b':2,}") << false;
        QTest::newRow("leading zero") << j("{'a':01}") << false;
        QTest::newRow("plus sign") << j("{'a':+1}") << false;
        QTest::newRow("lone minus") << j("{'a':-}") << false;
        QTest::newRow("number then letter") << j("{'a':12x}") << false;
        QTest::newRow("bad word") << j("{'a':tru}") << false;
        QTest::newRow("unknown escape") << j("{'a':'\\x'}") << false;
        QTest::newRow("short unicode escape") << j("{'a':'\\u12'}") << false;
        QTest::newRow("bare key") << j("{a:1}") << false;
        // Two bytes for a slash, which UTF-8 allows only as one. The rows below encode U+D800,
        // stop after two bytes of a three-byte character, and encode U+110000, one past the last
        // code point.
        QTest::newRow("overlong utf-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false;
        QTest::newRow("surrogate in utf-8") << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << false;
        QTest::newRow("utf-8 cut off") << QByteArray("{\"a\":\"\xe4\xb8\"}") << false;
        QTest::newRow("beyond unicode") << QByteArray("{\"a\":\"\xf4\x90\x80\x80\"}") << false;
        QTest::newRow("invalid utf-8 in a key") << QByteArray("{\"\xff\":1}") << false;
    }
    // Read in one go, and with every list of two elements or more read in pieces.
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, read);
        // Both passes must agree on refusals too, so a malformed list can't be accepted merely
        // because it was cut into pieces.
        for (const qsizetype splitFrom : {JsonReader::kSplitListsFrom, qsizetype(1)}) {
            const std::optional<QVariantMap> ours = JsonReader::readObject(text, splitFrom);
            // Checked before the skip, so reading a text marked false fails the test even if the
            // result would match Qt's.
            QCOMPARE(ours.has_value(), read);
            if (!ours)
                continue;
            const std::optional<QVariantMap> qt = qtReading(text);
            // A failed check returns from the test, so the empty optional is never dereferenced
            // below.
            QVERIFY2(qt, "read what Qt's reader refuses");
            QString where;
            QVERIFY2(same(QVariant(*ours), QVariant(*qt), &where), qPrintable(where));
        }
    }

    // A directory of many records, as a sign-in reply carries it, is read whole, in one
    // go and in pieces side by side.
    void readsALargeDirectory()
    {
        // The rows mix repeated texts with unique ones, and keep an empty text beside a null: row
        // 10 has PK_ID "unit3_u10" and NJ 2022.
        QVariantList rows;
        for (int i = 0; i < 4000; ++i)
            rows.append(QVariantMap{{"PK_ID", QStringLiteral("unit%1_u%2").arg(i % 7).arg(i)},
                {"NAME", QStringLiteral("王%1").arg(i)}, {"SEX", i % 2 ? "男" : "女"}, {"OPERATE", "U"},
                {"NJ", 2018 + i % 6}, {"EMPTY", ""}, {"NOTHING", QVariant::fromValue(nullptr)}});
        const QByteArray text
            = QJsonDocument(QJsonObject::fromVariantMap({{"txl", QVariantMap{{"version", "7"}, {"updates", rows}}}}))
                  .toJson(QJsonDocument::Compact);
        // Keeps the text more than four times the 64 KB threshold used below; a text that shrank
        // under it might no longer be split.
        QVERIFY(text.size() > 256 * 1024);
        const QVariant qt(*qtReading(text));
        // Zero asks for reading in one go, the other value for pieces.
        for (const qsizetype splitFrom : {qsizetype(0), qsizetype(64 * 1024)}) {
            const std::optional<QVariantMap> ours = JsonReader::readObject(text, splitFrom);
            QVERIFY(ours);
            QString where;
            QVERIFY2(same(QVariant(*ours), qt, &where), qPrintable(where));
        }
        // A bad record in a later piece fails the whole reading, as in one go.
        QByteArray broken = text;
        // The last "U" is the OPERATE value of record 3999, so the records before it stay well
        // formed. The added bracket stands inside that record's object, where no list is open.
        broken.replace(broken.lastIndexOf("\"U\""), 3, "\"U\"]");
        QVERIFY(!JsonReader::readObject(broken, 64 * 1024));
        QVERIFY(!JsonReader::readObject(broken, 0));
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestJsonReader)
#include "tst_jsonreader.moc"
