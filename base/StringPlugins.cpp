/*
 * Converts between the application's texts and their wire forms: time stamps to local date-times,
 * text to an MD5 digest, text to Base64 and back. dateFromString lets wireTimeFields check the
 * digits and the calendar, then adds only the time zone. The functions share no changing state, so
 * calls need no order.
 */
#include "base/StringPlugins.h"

#include <QCryptographicHash>
#include <QStringDecoder>

namespace {
// Only its length, 17, is used: it guards the fixed offsets that wireTimeFields reads.
const QString kWireFormat = QStringLiteral("yyyyMMddHHmmsszzz");
}

std::optional<QDateTime> StringPlugins::dateFromString(const QString &text)
{
    QDate day;
    QTime time;
    if (!wireTimeFields(text, &day, &time))
        return std::nullopt;
    QDateTime date(day, time, Qt::LocalTime);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool StringPlugins::wireTimeFields(const QString &text, QDate *day, QTime *time)
{
    if (text.size() != kWireFormat.size())
        return false;
    // QChar::isDigit would also pass the digits of other scripts, which the subtraction of '0'
    // below would turn into wrong numbers.
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    // Read the fixed-width fields directly: directory loads parse tens of thousands of
    // these, and the general format parser costs several microseconds each.
    auto number = [&text](int from, int width) {
        int n = 0;
        for (int i = from; i < from + width; ++i)
            n = n * 10 + (text.at(i).unicode() - '0');
        return n;
    };
    const QDate d(number(0, 4), number(4, 2), number(6, 2));
    const QTime t(number(8, 2), number(10, 2), number(12, 2), number(14, 3));
    // Digits alone do not make a date: a stamp starting with 20230229 gets this far and is turned
    // away by QDate.
    if (!d.isValid() || !t.isValid())
        return false;
    *day = d;
    *time = t;
    return true;
}

QString StringPlugins::md5Hash(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

bool StringPlugins::containString(const QString &text, const QString &needle)
{
    return !needle.isEmpty() && text.contains(needle, Qt::CaseSensitive);
}

QString StringBase64::stringToBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

QString StringBase64::base64ToString(const QString &text)
{
    QByteArray alphabetOnly;
    alphabetOnly.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' || u == '/')
            alphabetOnly.append(char(u));
    }
    // Groups of four; a final lone character carries no whole byte.
    if (alphabetOnly.size() % 4 == 1)
        alphabetOnly.chop(1);
    // Padding was dropped with the other characters, and fromBase64 does not need it: "QUI" gives
    // the two bytes "AB".
    const QByteArray bytes = QByteArray::fromBase64(alphabetOnly);
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString result = decoder.decode(bytes);
    if (decoder.hasError())
        return QStringLiteral("(null)");
    return result;
}
