// The text helpers: wire times, Base64 (the envelope's lenient decoder and the texts'
// own) and the escape of a search text for LIKE, each against what it must mean.
#include "Harness.h"

#include "base/DatePlugins.h"
#include "base/StringPlugins.h"
#include "data/ServerEngine.h"
#include "data/store/DateBaseHelper.h"

namespace {

// Folds A to Z and nothing else: 'Q' (81) becomes 'q' (81 + 32 = 113), while 'É' stays as it is.
// QString::toLower would fold 'É' too, and likeEscape would then expect matches that LIKE does not
// give.
QString asciiFolded(const QString &text)
{
    QString folded = text;
    for (QChar &c : folded)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + ('a' - 'A'));
    return folded;
}

// Tries the input twice: as text, and as up to 17 digits made from its first bytes (byte 65 gives
// 65 % 10, so '5'), since random bytes seldom look like a time. A refused text passes the round
// trip, but a date that was read must print back to exactly the same text.
void wireTimes(const QByteArray &bytes)
{
    QString digits;
    for (char c : bytes.left(17))
        digits.append(QLatin1Char(char('0' + uint8_t(c) % 10)));
    for (const QString &text : {QString::fromUtf8(bytes), digits}) {
        const std::optional<QDateTime> date = StringPlugins::dateFromString(text);
        if (date && DatePlugins::stringFromDateDB(*date) != text)
            Harness::fail(QStringLiteral("wire time %1 reads as %2").arg(text, DatePlugins::stringFromDateDB(*date)));
        // Compares the optionals themselves, so one reader refusing a text that the other takes
        // fails as well.
        if (date != DateBaseHelper::wireDateOf(text))
            Harness::fail(QStringLiteral("wire time %1 reads two ways").arg(text));
    }
}

void base64(const QByteArray &bytes)
{
    if (ServerEngine::dataWithBase64EncodedString(bytes.toBase64()) != bytes)
        Harness::fail(QStringLiteral("Base64 of the bytes does not decode to them"));
    // The decoder may refuse raw bytes, and then there is nothing to compare. Otherwise padding
    // and white space are dropped first: "QU I=" becomes "QUI", and both decoders must give "AB".
    if (const std::optional<QByteArray> decoded = ServerEngine::dataWithBase64EncodedString(bytes)) {
        QByteArray alphabet;
        for (char c : bytes)
            if (c != '=' && !QChar(QLatin1Char(c)).isSpace())
                alphabet.append(c);
        if (*decoded != QByteArray::fromBase64(alphabet))
            Harness::fail(QStringLiteral("the lenient Base64 decoder differs from the standard one"));
    }
    // fromUtf8 replaces malformed sequences, so the round trip starts from a valid text whatever
    // the bytes were.
    const QString text = QString::fromUtf8(bytes);
    if (StringBase64::base64ToString(StringBase64::stringToBase64(text)) != text)
        Harness::fail(QStringLiteral("a text does not come back through Base64"));
    // The input as Base64 text of its own: the result is dropped, and only the decoding itself is
    // exercised.
    StringBase64::base64ToString(text);
}

void likeEscape(const QByteArray &bytes)
{
    // SQLite's LIKE reads a text up to its first NUL, which no typed search holds.
    QByteArray clean = bytes;
    clean.replace('\0', ' ');
    // The byte 0xFF never occurs in valid UTF-8, so it can part needle from haystack: "ab", 0xFF,
    // "xaby" searches "xaby" for "ab". Without it the input is halved.
    const qsizetype cut = clean.indexOf('\xff');
    const QString needle = QString::fromUtf8(cut < 0 ? clean.left(clean.size() / 2) : clean.left(cut));
    const QString haystack = QString::fromUtf8(cut < 0 ? clean.mid(clean.size() / 2) : clean.mid(cut + 1));
    DateBaseHelper::Database db = DateBaseHelper::openDateBase();
    // Emptying the table before the insert leaves one row, so the count below is 0 or 1.
    if (!db || !db->executeUpdate(QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS liketext (t text)"))
        || !db->executeUpdate(QStringLiteral("DELETE FROM liketext"))
        || !db->executeUpdate(QStringLiteral("INSERT INTO liketext (t) VALUES (?)"), {haystack}))
        Harness::fail(QStringLiteral("the LIKE table cannot be written"));
    SqliteResultSet rs = db->executeQuery(
        QStringLiteral("SELECT count(*) AS n FROM liketext WHERE t LIKE ? ESCAPE '\\'"),
        {DateBaseHelper::likeContains(needle)});
    const bool matched = rs.next() && rs.intForColumn(QStringLiteral("n")) == 1;
    // LIKE folds the case of ASCII letters only, and takes every other character as it is.
    if (matched != asciiFolded(haystack).contains(asciiFolded(needle)))
        Harness::fail(QStringLiteral("the search for %1 in %2 %3").arg(needle, haystack,
                                                             matched ? QStringLiteral("matched") : QStringLiteral("missed")));
}

} // namespace

// libFuzzer calls this once before the first input, so the harness is started before likeEscape
// opens the database.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    Harness::start(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    wireTimes(bytes);
    base64(bytes);
    likeEscape(bytes);
    Harness::check();
    return 0;
}
