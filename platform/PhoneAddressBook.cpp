/*
 * Turns a contacts file into a list of people, either at once or on a worker thread. requestAccess
 * settles the path, runs load in the thread pool and gets the result back through a future
 * watcher. load reads the whole file and hands its bytes to parse, which unfolds them, splits them
 * into lines and fills one card at a time. The configured path is shared between callers and is
 * reached only under the mutex.
 */
#include "platform/PhoneAddressBook.h"

#include "base/AppPaths.h"
#include "platform/UiLog.h"

#include <QFile>
#include <QFutureWatcher>
#include <QMutex>
#include <QtConcurrent>

namespace {
QMutex s_mutex;
QString s_configured;

// Carries both answers of load out of the worker as one value, because a future delivers a single
// result.
struct Loaded
{
    bool granted = false;
    PhoneAddressBook book;
};

// A folded line goes on after a line break followed by one blank or tab; both go.
QByteArray unfold(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    const auto blankAt = [&text](qsizetype i) {
        return i < text.size() && (text.at(i) == ' ' || text.at(i) == '\t');
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        // Folding happens on bytes, before decoding: a fold may split a UTF-8 sequence.
        if (c == '\r' && i + 1 < text.size() && text.at(i + 1) == '\n' && blankAt(i + 2)) {
            // Lands on the blank, and the loop's own step then passes it: three bytes are dropped
            // for CR LF, two for a bare LF.
            i += 2;
            continue;
        }
        if (c == '\n' && blankAt(i + 1)) {
            i += 1;
            continue;
        }
        out.append(c);
    }
    return out;
}

// The position of the colon that ends the name and parameters (colons inside quoted
// parameter values belong to them), or -1.
qsizetype valueColon(const QString &line)
{
    // In TEL;X="a:b":123 the colon at 8 is quoted, so the answer is 11. A quote left open hides
    // every later colon, and parse then skips the line.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('"'))
            quoted = !quoted;
        else if (c == QLatin1Char(':') && !quoted)
            return i;
    }
    return -1;
}

// The components of a structured value (N), split at semicolons that are not escaped.
QStringList components(const QString &value)
{
    QStringList parts;
    QString current;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // The pair is copied untouched so that unescape can undo it once the part is complete:
        // "a\;b;c" gives "a;b" and "c".
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            current.append(c);
            current.append(value.at(++i));
        } else if (c == QLatin1Char(';')) {
            parts.append(PhoneAddressBook::unescape(current));
            current.clear();
        } else {
            current.append(c);
        }
    }
    // The last part has no semicolon after it, so even an empty value yields one part.
    parts.append(PhoneAddressBook::unescape(current));
    return parts;
}

// Text of blanks alone counts as absent, so a present value is never empty and carries no blanks
// at its ends.
std::optional<QString> nonEmpty(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}
}

void PhoneAddressBook::setConfiguredPath(const QString &path)
{
    QMutexLocker lock(&s_mutex);
    s_configured = path;
}

QString PhoneAddressBook::configuredPath()
{
    QMutexLocker lock(&s_mutex);
    return s_configured;
}

QString PhoneAddressBook::path()
{
    // configuredPath copies the string under the lock, so the file name is built without holding
    // it.
    const QString configured = configuredPath();
    return configured.isEmpty() ? AppPaths::dataFolder() + QStringLiteral("/contacts.vcf") : configured;
}

QString PhoneAddressBook::unescape(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A backslash at the very end has nothing to escape and stays as it is.
        if (c != QLatin1Char('\\') || i + 1 >= value.size()) {
            out.append(c);
            continue;
        }
        // Taking the follower here consumes both characters, so an escaped backslash before an "n"
        // gives a backslash and an "n", not a line break.
        const QChar next = value.at(++i);
        if (next == QLatin1Char('n') || next == QLatin1Char('N'))
            out.append(QLatin1Char('\n'));
        else
            out.append(next); // "\,", "\;", "\\" and anything else: the character itself
    }
    return out;
}

QList<PhoneAddressBook::Record> PhoneAddressBook::parse(const QByteArray &vcard)
{
    QList<Record> people;
    // Set only between BEGIN and END. A second BEGIN drops the unfinished card, and a card still
    // open at the end of the text is not added.
    std::optional<Record> card;
    qint64 position = 0;
    const QList<QByteArray> lines = unfold(vcard).split('\n');
    for (QByteArray raw : lines) {
        if (raw.endsWith('\r'))
            raw.chop(1);
        const QString line = QString::fromUtf8(raw);
        const qsizetype colon = valueColon(line);
        // A colon at 0 would leave an empty property name, so that line is skipped like one
        // without a colon.
        if (colon <= 0)
            continue;
        const QString head = line.left(colon);
        const QString value = line.mid(colon + 1);
        QString name = head.section(QLatin1Char(';'), 0, 0).trimmed();
        // "item1.TEL": the group prefix says which properties belong together.
        if (const qsizetype dot = name.lastIndexOf(QLatin1Char('.')); dot >= 0)
            name = name.mid(dot + 1);
        name = name.toUpper();
        if (name == QLatin1String("BEGIN") && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            card = Record();
            // Counted at BEGIN, so a card that is dropped still uses up its number and the IDs can
            // have gaps.
            card->recordID = ++position;
            continue;
        }
        if (!card)
            continue;
        if (name == QLatin1String("END") && value.trimmed().compare(QLatin1String("VCARD"), Qt::CaseInsensitive) == 0) {
            people.append(*card);
            card.reset();
        } else if (name == QLatin1String("FN")) {
            // The first FN with visible text wins, while a later N replaces an earlier one.
            if (!card->compositeName)
                card->compositeName = nonEmpty(unescape(value));
        } else if (name == QLatin1String("N")) {
            const QStringList parts = components(value);
            // "Smith;John" gives last name Smith and first name John. value() answers an empty
            // string for a missing part, so "Smith" alone leaves the first name unset.
            card->lastName = nonEmpty(parts.value(0));
            card->firstName = nonEmpty(parts.value(1));
        } else if (name == QLatin1String("TEL")) {
            QString number = unescape(value).trimmed();
            // Version 4.0 may give the number as a "tel:" address.
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (!number.isEmpty())
                card->phones.append(number);
        } else if (name == QLatin1String("EMAIL")) {
            const QString address = unescape(value).trimmed();
            if (!address.isEmpty())
                card->emails.append(address);
        }
    }
    return people;
}

PhoneAddressBook PhoneAddressBook::load(const QString &path, bool *granted)
{
    PhoneAddressBook book;
    QFile file(path);
    const bool readable = file.open(QIODevice::ReadOnly);
    // Reports only whether the file opened: an empty file is granted with no people, an unreadable
    // one is refused with an equally empty book.
    if (granted)
        *granted = readable;
    if (!readable) {
        qCInfo(lcUi) << "address book: no readable contacts file, access refused";
        return book;
    }
    book.m_people = parse(file.readAll());
    return book;
}

void PhoneAddressBook::requestAccess(QObject *context, Completion completion)
{
    // Resolved before the worker starts, so a later setConfiguredPath does not change a request
    // already under way.
    const QString file = path();
    // As a child of the context the watcher dies with it, and the connection too, which is what
    // keeps the completion from running; the worker still finishes its read.
    auto *watcher = new QFutureWatcher<Loaded>(context);
    // Connected before setFuture, so that the end of a very quick read cannot be missed.
    QObject::connect(watcher, &QFutureWatcher<Loaded>::finished, watcher, [watcher, completion] {
        const Loaded loaded = watcher->result();
        // Deferred, because this code runs inside the watcher's own signal.
        watcher->deleteLater();
        if (completion)
            completion(loaded.granted, loaded.book);
    });
    watcher->setFuture(QtConcurrent::run([file] {
        Loaded loaded;
        loaded.book = load(file, &loaded.granted);
        return loaded;
    }));
}
