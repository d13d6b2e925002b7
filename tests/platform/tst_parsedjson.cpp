// A JSON text parsed by the library reads exactly as Qt's reader reads it (the same
// keys, value types, texts, nulls and empty texts), or is left to Qt's reader; the
// reading of a reply is always Qt's, and a list left in the document reads, element by
// element, as Qt's reader reads it.

#include "base/ParsedJson.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {
// JSON text written with ' for ".
QByteArray j(const char *text)
{
    return QByteArray(text).replace('\'', '"');
}

// The yardstick of the tests: what Qt makes of the text, or nothing where Qt refuses it. A list at
// the top parses without an error, so "[1]" is turned away only by the isObject() test.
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
    // types: a whole 1 and a double 1.0 would pass as equal.
    if (a.typeId() != b.typeId()) {
        *where
            = QStringLiteral("%1 against %2").arg(QString::fromLatin1(a.typeName()), QString::fromLatin1(b.typeName()));
        return false;
    }
    switch (a.typeId()) {
    case QMetaType::QVariantMap: {
        const QVariantMap x = a.toMap(), y = b.toMap();
        // A QVariantMap gives its keys in sorted order, so equal key lists mean the same set of
        // keys, and the lookup of each key in y below always finds an entry.
        if (x.keys() != y.keys()) {
            *where = QStringLiteral("keys");
            return false;
        }
        for (auto it = x.cbegin(); it != x.cend(); ++it) {
            // The path to a difference is built as the recursion returns: "value 7 against 8"
            // becomes "version/value 7 against 8", then "txl/version/value 7 against 8". Lists add
            // nothing to it, so a difference inside a row is reported without its index.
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
        // The sizes are known to be equal here, so at(i) stays in range for both lists.
        for (qsizetype i = 0; i < x.size(); ++i)
            if (!same(x.at(i), y.at(i), where))
                return false;
        return true;
    }
    case QMetaType::QString:
        // QString's comparison holds a null text equal to an empty one, so the difference has to
        // be asked for separately. The characters themselves are compared after the switch.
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

// A text of more than four megabytes, whose buffers the parser makes before it parses:
// an object with a list of rows, then `last` and `end`.
QByteArray megabytes(const QByteArray &last, const QByteArray &end = "]}")
{
    // Each row ends in a comma, so `last` must be a JSON value for the list to be well formed.
    // Passing "]" as `end` closes the list but leaves the object open.
    const QByteArray row = j("{'PK_ID':'unit001_u20100000','NAME':'王伟伟','NJ':2018,'SCORE':0.5,'EMPTY':''},");
    QByteArray text = "{\"rows\":[";
    // The loop stops at most one row beyond five megabytes, which is why one row's size is
    // reserved on top; the 16 covers the nine characters that open the text.
    text.reserve(5 * 1024 * 1024 + row.size() + last.size() + end.size() + 16);
    while (text.size() < 5 * 1024 * 1024)
        text += row;
    return text + last + end;
}

// The library's reading: none where it leaves the text to Qt's reader.
std::optional<QVariantMap> libraryReading(QByteArray text)
{
    // The text is this function's own copy, so the caller's bytes stay as they were. No reading
    // comes out either when parse() gives no document or when object() gives none.
    const std::shared_ptr<const ParsedJson> parsed = ParsedJson::parse(text);
    return parsed ? parsed->object() : std::nullopt;
}

// A sign-in reply whose directory has `rows` rows.
QByteArray directoryReply(const QVariantList &rows)
{
    // Maps are written in key order, so the list ends up in the middle of the reply: "apps" comes
    // before "txl" and "userinfo" after it, and "updates" is followed by "version". A reader that
    // loses its place around the list would spoil one of these neighbours.
    const QVariantMap data{{"userinfo", QVariantMap{{"userId", "u1"}}},
        {"txl", QVariantMap{{"version", "7"}, {"updates", rows}}}, {"apps", QVariantList{QVariantMap{{"appId", 1}}}}};
    return QJsonDocument(QJsonObject::fromVariantMap({{"head", QVariantMap{{"success", "true"}}}, {"data", data}}))
        .toJson(QJsonDocument::Compact);
}

// The keys from the top object down to the list. The views point into string literals, so they
// stay valid for the whole run.
const std::vector<std::string_view> kDirectoryPath{"data", "txl", "updates"};

// Turns a kept list into the form Qt's reader would have given, one element at a time and in
// document order, so that same() or QCOMPARE can judge it. The callers check isValid() first.
QVariant keptAsVariant(const ParsedJson::List &kept)
{
    QVariantList list;
    for (const ParsedJson::Value &element : kept.value.elements())
        list.append(element.toVariant());
    return list;
}
} // namespace

class TestParsedJson : public QObject
{
    Q_OBJECT

private slots:
    void readsAsQtDoes_data()
    {
        QTest::addColumn<QByteArray>("text");
        // The two flags give three kinds of row: read by the library, left to Qt and read there,
        // and refused by both. No row has the library reading what Qt refuses, and the test relies
        // on that.
        QTest::addColumn<bool>("byLibrary"); // false: left to Qt's reader
        QTest::addColumn<bool>("read"); // false: refused

        QTest::newRow("empty object") << QByteArray("{}") << true << true;
        QTest::newRow("spaces around") << QByteArray(" \t\r\n{ \"a\" : 1 } \n") << true << true;
        QTest::newRow("scalars") << j("{'s':'x','i':12,'n':-7,'z':-0,'t':true,'f':false,'u':null}") << true << true;
        QTest::newRow("empty texts and keys") << j("{'':'','e':''}") << true << true;
        QTest::newRow("nested") << j("{'a':[1,[],{},[{'b':[null]}]],'c':{'d':{'e':'f'}}}") << true << true;
        // The two ends of the signed 64-bit range. The next row starts one above the upper end, at
        // 2^63, and goes on to 2^64 - 1; same() also checks that the type chosen there is Qt's.
        QTest::newRow("largest whole numbers") << j("{'a':9223372036854775807,'b':-9223372036854775808}") << true
                                               << true;
        QTest::newRow("beyond 64 bits") << j("{'a':9223372036854775808,'b':18446744073709551615}") << true << true;
        QTest::newRow("fraction") << j("{'a':0.5,'b':-1.25e-3,'c':4.9e-324}") << true << true;
        // The values are whole but their spelling is not, so the library must pick the same number
        // type as Qt for each of them, not only the same value.
        QTest::newRow("whole numbers written otherwise") << j("{'a':1.0,'b':1e2,'c':-2E+3,'d':1e18}") << true
                                                         << true;
        QTest::newRow("whole doubles beyond 64 bits") << j("{'a':9223372036854775806.0,'b':1e19}") << true << true;
        QTest::newRow("chinese") << j("{'姓名':'王伟伟','学院':'计算机科学与技术'}") << true << true;
        QTest::newRow("emoji and noncharacter") << QByteArray("{\"a\":\"\xf0\x9f\x8c\x9f\xef\xbf\xbe\"}") << true
                                                << true;
        // The pair stands for U+1F31F, the same character that the row before last but one spells
        // as four UTF-8 bytes.
        QTest::newRow("surrogate pair") << j("{'a':'\\ud83c\\udf1f'}") << true << true;
        QTest::newRow("byte order mark inside a text") << QByteArray("{\"a\":\"x\xef\xbb\xbf\"}") << true << true;
        QTest::newRow("escapes") << QByteArray(
            "{\"a\":\"\\\"\\\\\\/\\b\\f\\n\\r\\t\\u0041\\u00e9\\u661f\\u0000\",\"k\\\"ey\":1}")
                                 << true << true;
        QTest::newRow("a text repeated") << j("{'a':['U','U','U'],'b':{'U':'U'}}") << true << true;
        QTest::newRow("delete character") << QByteArray("{\"a\":\"\x7f\"}") << true << true;
        // Brackets, commas and escaped quotes inside texts must not be taken for structure when
        // the ends of lists and objects are looked for.
        QTest::newRow("commas and brackets in texts")
            << QByteArray("{\"a\":[\"x,]\",\"\\\\\",\"\\\"],[\",{\"k,\":[\"]\"]},[1,[2,3]],\"}\"]}") << true << true;
        // The last value of a repeated key counts: 'a' ends as 4 while 'b' stays 2. In the next
        // row a list replaces a whole object in the same way.
        QTest::newRow("key twice") << j("{'a':1,'b':2,'a':3,'a':4}") << true << true;
        QTest::newRow("key twice, nested") << j("{'a':{'b':1,'b':{'c':2}},'a':[3]}") << true << true;
        QTest::newRow("megabytes") << megabytes(j("{'a':null}")) << true << true;

        // Left to Qt's reader, which reads them.
        QTest::newRow("zero with a fraction") << j("{'a':0.0}") << false << true;
        QTest::newRow("negative zero with an exponent") << j("{'a':-0e5}") << false << true;
        QTest::newRow("19 digits beyond 64 bits") << j("{'a':-9223372036854775809}") << false << true;
        QTest::newRow("beyond 128 bits") << j("{'a':1234567890123456789012345678901234567890}") << false << true;
        QTest::newRow("lone surrogate") << j("{'a':'\\ud800'}") << false << true;
        QTest::newRow("lone low surrogate") << j("{'a':'\\udc00'}") << false << true;
        QTest::newRow("control character") << QByteArray("{\"a\":\"\x01\"}") << false << true;
        QTest::newRow("byte order mark starting a text") << QByteArray("{\"a\":\"\xef\xbb\xbfx\"}") << false << true;
        QTest::newRow("byte order mark starting a key") << QByteArray("{\"\xef\xbb\xbfk\":1}") << false << true;
        QTest::newRow("escaped byte order mark starting a text") << j("{'a':'\\ufeffx'}") << false << true;
        QTest::newRow("byte order mark first") << QByteArray("\xef\xbb\xbf{\"a\":1}") << false << true;
        // 300 nested lists are too many for the library but within the 1024 levels Qt's reader
        // allows; the 1100 of the last row are beyond both.
        QTest::newRow("deep") << QByteArray("{\"a\":" + QByteArray(300, '[') + QByteArray(300, ']') + "}") << false
                              << true;
        QTest::newRow("fraction without digits") << j("{'a':1.,'b':.5}") << false << true;
        QTest::newRow("unknown escape") << j("{'a':'\\x'}") << false << true;
        // The reason to leave the text to Qt comes only after five megabytes of good rows, so the
        // library has to give up a reading that is nearly complete.
        QTest::newRow("megabytes, a lone surrogate last") << megabytes(j("'\\ud800'")) << false << true;

        // Refused by Qt's reader.
        QTest::newRow("list at the top") << QByteArray("[1]") << false << false;
        QTest::newRow("nothing") << QByteArray("") << false << false;
        QTest::newRow("cut off") << j("{'a':[1,2") << false << false;
        QTest::newRow("cut off in a text") << j("{'a':'xy") << false << false;
        QTest::newRow("cut off in an escape") << QByteArray("{\"a\":\"\\") << false << false;
        QTest::newRow("garbage after") << j("{'a':1}x") << false << false;
        // The length of 8 counts the seven characters of the object and the zero byte. Without it
        // the text would end before the zero byte and be valid JSON.
        QTest::newRow("nul after") << QByteArray("{\"a\":1}\0", 8) << false << false;
        QTest::newRow("trailing comma") << j("{'a':[1,],'b':2,}") << false << false;
        QTest::newRow("leading zero") << j("{'a':01}") << false << false;
        QTest::newRow("plus sign") << j("{'a':+1}") << false << false;
        QTest::newRow("lone minus") << j("{'a':-}") << false << false;
        QTest::newRow("number then letter") << j("{'a':12x}") << false << false;
        QTest::newRow("underflow") << j("{'a':1e-400}") << false << false;
        // Just above the largest double, about 1.7976931348623157e308.
        QTest::newRow("overflow") << j("{'a':1.7976931348623159e308}") << false << false;
        QTest::newRow("bad word") << j("{'a':tru}") << false << false;
        QTest::newRow("short unicode escape") << j("{'a':'\\u12'}") << false << false;
        QTest::newRow("bare key") << j("{a:1}") << false << false;
        QTest::newRow("overlong utf-8") << QByteArray("{\"a\":\"\xc0\xaf\"}") << false << false;
        QTest::newRow("surrogate in utf-8") << QByteArray("{\"a\":\"\xed\xa0\x80\"}") << false << false;
        QTest::newRow("utf-8 cut off") << QByteArray("{\"a\":\"\xe4\xb8\"}") << false << false;
        // These bytes would encode U+110000, one past the last Unicode code point.
        QTest::newRow("beyond unicode") << QByteArray("{\"a\":\"\xf4\x90\x80\x80\"}") << false << false;
        QTest::newRow("invalid utf-8 in a key") << QByteArray("{\"\xff\":1}") << false << false;
        QTest::newRow("megabytes, cut off") << megabytes("1", "]") << false << false;
        QTest::newRow("too deep") << QByteArray("{\"a\":" + QByteArray(1100, '[') + QByteArray(1100, ']') + "}")
                                  << false << false;
    }
    void readsAsQtDoes()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, byLibrary);
        QFETCH(bool, read);
        // Qt's reading comes first and is checked against the `read` column, so a row that
        // misjudges Qt fails here before the library is blamed.
        const std::optional<QVariantMap> qt = qtReading(text);
        QCOMPARE(qt.has_value(), read);
        const std::optional<QVariantMap> library = libraryReading(text);
        QCOMPARE(library.has_value(), byLibrary);
        // readObject() works on a separate copy, so `text` stays as the row gave it.
        QByteArray buffer = text;
        const std::optional<QVariantMap> reading = ParsedJson::readObject(buffer);
        // readObject() falls back on Qt's reader, so it must succeed wherever Qt does, also in the
        // rows where the library alone gave nothing.
        QCOMPARE(reading.has_value(), read);
        QString where;
        // Rows read by the library are also rows Qt reads, and both flags were checked above, so
        // *qt holds a value here.
        if (library)
            QVERIFY2(same(QVariant(*library), QVariant(*qt), &where), qPrintable(where));
        if (reading)
            QVERIFY2(same(QVariant(*reading), QVariant(*qt), &where), qPrintable(where));
    }

    // A sign-in reply's directory stays in the document; the rest of the reply, and each
    // row read from the document, read as Qt's reader reads them.
    void leavesTheDirectoryInTheDocument_data()
    {
        QTest::addColumn<int>("count");
        // A row takes about 120 bytes, so 4000 rows make roughly half a megabyte and 50000 roughly
        // six, on either side of the four megabytes from which the buffers are made beforehand.
        QTest::newRow("thousands of rows") << 4000;
        QTest::newRow("a text of megabytes") << 50000;
    }
    void leavesTheDirectoryInTheDocument()
    {
        QFETCH(int, count);
        QVariantList rows;
        // The rows mix long and short texts, whole numbers, fractions, an empty text and a null.
        // The score starts at 0.5 and is never zero: a 0.0 would leave the whole text to Qt's
        // reader, and then no list would be kept.
        for (int i = 0; i < count; ++i)
            rows.append(QVariantMap{{"PK_ID", QStringLiteral("unit%1_u%2").arg(i % 7).arg(i)},
                {"NAME", QStringLiteral("王%1").arg(i)}, {"SEX", i % 2 ? "男" : "女"}, {"OPERATE", "U"},
                {"NJ", 2018 + i % 6}, {"SCORE", 0.5 + i}, {"EMPTY", ""}, {"NOTHING", QVariant::fromValue(nullptr)}});
        QByteArray text = directoryReply(rows);
        // Read before readObject() is given the same buffer, so the yardstick comes from the text
        // as it was written.
        const QVariantMap qt = *qtReading(text);
        ParsedJson::List kept;
        const std::optional<QVariantMap> reading = ParsedJson::readObject(text, kDirectoryPath, &kept);
        QVERIFY(reading);
        QVERIFY(kept.isValid());
        QCOMPARE(kept.value.elements().size(), size_t(rows.size()));
        QVariantMap data = reading->value("data").toMap();
        QVariantMap txl = data.value("txl").toMap();
        // A kept list is taken out of the map, not given twice; the caller finds it only in
        // `kept`.
        QVERIFY(!txl.contains("updates"));
        // The maps are values, so a changed inner map has to be put back level by level: the list
        // into txl, txl into data, data into the whole. Only then can the reply be compared with
        // Qt's in one go.
        txl.insert("updates", keptAsVariant(kept));
        data.insert("txl", txl);
        QVariantMap whole = *reading;
        whole.insert("data", data);
        QString where;
        QVERIFY2(same(QVariant(whole), QVariant(qt), &where), qPrintable(where));
    }

    // Where the path leads to no list, or the text is Qt's to read, the list stays in
    // the map.
    void keepsTheListInTheMapOtherwise_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("no directory") << j("{'data':{'userinfo':{'userId':'u1'}}}");
        QTest::newRow("updates not a list") << j("{'data':{'txl':{'updates':{'PK_ID':'a'}}}}");
        // The path goes through objects only; a list on the way is not searched for an object with
        // the wanted key.
        QTest::newRow("txl not an object") << j("{'data':{'txl':[{'updates':[]}]}}");
        // The last value of the key is the number 7, so the list that came before it must not be
        // kept either.
        QTest::newRow("a later updates that is no list") << j("{'data':{'txl':{'updates':[{'PK_ID':'a'}],'updates':7}}}");
        // A single text the library cannot take over hands the whole document to Qt, and with it
        // the list.
        QTest::newRow("a row that is Qt's to read") << j("{'data':{'txl':{'updates':[{'PK_ID':'\\ud800'}]}}}");
        QTest::newRow("a row with a zero fraction") << j("{'data':{'txl':{'updates':[{'PK_ID':0.0}]}}}");
    }
    void keepsTheListInTheMapOtherwise()
    {
        QFETCH(QByteArray, text);
        const QVariantMap qt = *qtReading(text);
        ParsedJson::List kept;
        const std::optional<QVariantMap> reading = ParsedJson::readObject(text, kDirectoryPath, &kept);
        QVERIFY(reading);
        QVERIFY(!kept.isValid());
        QString where;
        QVERIFY2(same(QVariant(*reading), QVariant(qt), &where), qPrintable(where));
    }

    // A list given twice is kept as its last, as Qt's reader keeps it.
    void keepsTheLastListOfAKeyGivenTwice()
    {
        // Two repetitions at once: 'updates' twice within the first txl, then a second txl that
        // replaces the first. Only the rows c and d and the version 8 may survive, and nothing of
        // the first txl may be merged in.
        QByteArray text = j("{'data':{'txl':{'updates':[1],'version':'7','updates':[{'PK_ID':'b'}]},"
                            "'txl':{'updates':[{'PK_ID':'c'},{'PK_ID':'d'}],'version':'8'}}}");
        ParsedJson::List kept;
        const std::optional<QVariantMap> reading = ParsedJson::readObject(text, kDirectoryPath, &kept);
        QVERIFY(reading);
        QVERIFY(kept.isValid());
        QCOMPARE(keptAsVariant(kept), QVariant(QVariantList{QVariantMap{{"PK_ID", "c"}}, QVariantMap{{"PK_ID", "d"}}}));
        QCOMPARE(reading->value("data").toMap().value("txl").toMap(), (QVariantMap{{"version", "8"}}));
    }
};

QTEST_GUILESS_MAIN(TestParsedJson)
#include "tst_parsedjson.moc"
