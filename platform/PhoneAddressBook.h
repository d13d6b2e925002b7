#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QObject;

// The device's own address book: the people of a vCard file (versions 3.0 and 4.0; the
// properties FN, N, TEL and EMAIL; folded lines; UTF-8). The file is the one the
// configuration names (`--contacts FILE`, `XINGYUAN_CONTACTS`), else "contacts.vcf" in
// the data folder. Access is granted when that file can be read, refused otherwise.
class PhoneAddressBook
{
public:
    // One person of the book, as the card gives it.
    struct Record
    {
        qint64 recordID = 0;                  // the card's position in the file, from 1
        std::optional<QString> compositeName; // FN
        std::optional<QString> firstName;     // N, given name
        std::optional<QString> lastName;      // N, family name
        QStringList phones;                   // TEL values, in the card's order
        QStringList emails;                   // EMAIL values, in the card's order
    };

    // The configured file; empty: "contacts.vcf" in the data folder.
    static void setConfiguredPath(const QString &path);
    static QString configuredPath();
    // The file the book is read from.
    static QString path();

    // Asks for access and reads the people away from the calling thread; `completion`
    // runs on `context`'s thread, and not at all when `context` is gone by then.
    using Completion = std::function<void(bool granted, const PhoneAddressBook &book)>;
    static void requestAccess(QObject *context, Completion completion);
    // The same at once, on the calling thread.
    static PhoneAddressBook load(const QString &path, bool *granted = nullptr);

    // The people of a vCard text, in the file's order. Cards without BEGIN/END pairs
    // and lines that are no property are skipped.
    static QList<Record> parse(const QByteArray &vcard);
    // The text of a property value with vCard escapes undone ("\," "\;" "\\" "\n").
    static QString unescape(const QString &value);

    const QList<Record> &allPeople() const { return m_people; }
    int personCount() const { return int(m_people.size()); }

private:
    QList<Record> m_people;
};
