// The phone's own contacts: the vCard reader of the device's address book (names,
// numbers, folded lines, Chinese text, the file's order), where the book is found
// (--contacts, XINGYUAN_CONTACTS, the data folder), and the phone-contacts screen:
// the list with each person's last number, refused access, and dialling.


#include "contacts/LocalAddressViewController.h"
#include "platform/PhoneAddressBook.h"
#include "platform/ChoiceDialog.h"
#include "platform/UrlOpener.h"
#include "shell/StartupOptions.h"
#include "support/ScreenFixture.h"
#include "support/ShownText.h"
#include "support/TestDataFolder.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {
// Lines end in CRLF, the last one too, so cards can be joined with a plain + to form a book of
// several people.
QByteArray card(const QStringList &lines, const char *version = "3.0")
{
    QStringList all{QStringLiteral("BEGIN:VCARD"), QStringLiteral("VERSION:%1").arg(QLatin1String(version))};
    all += lines;
    all.append(QStringLiteral("END:VCARD"));
    return (all.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// The file is closed when the QFile goes out of scope, so the content is on disk before a screen
// starts reading. If it can't be opened the path is empty, which as a configured path means the
// default book.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write(content);
    return path;
}
} // namespace

class TestPhoneContacts : public QObject
{
    Q_OBJECT
    TestDataFolder folder;
    // Lives as long as the test object, so a book stays on disk while a background reading may
    // still use it. The folder is deleted with it.
    QTemporaryDir files;
    std::unique_ptr<ScreenFixture::Stack> stack;

    // The book's path has to be configured before this call, because the screen starts reading on
    // its own. Returns null if nothing has loaded within five seconds, so callers check the result
    // first.
    LocalAddressViewController *openScreen()
    {
        stack = std::make_unique<ScreenFixture::Stack>();
        auto *screen = stack->push(new LocalAddressViewController);
        // The flag is checked before waiting: a signal sent before the spy exists would be missed,
        // and the wait would run its full length and fail.
        if (!screen->isLoaded()) {
            QSignalSpy loaded(screen, &LocalAddressViewController::addressBookLoaded);
            if (!loaded.wait(5000))
                return nullptr;
        }
        return screen;
    }

private slots:
    void initTestCase()
    {
        ScreenFixture::signIn(QStringLiteral("u_me"));
        UrlOpener::setRecording(true);
    }

    void cleanup()
    {
        stack.reset();
        UrlOpener::clearRecorded();
        // An empty path brings back the default in the data folder. The first check of
        // whereTheBookIs relies on that.
        PhoneAddressBook::setConfiguredPath(QString());
    }

    // An invalid QVariant stands for a field the card doesn't have. FN wins over N wherever both
    // appear. N lists the last name first, so "Li;Lei" becomes "Lei Li", and a missing half leaves
    // no stray blank.
    void entries_data()
    {
        QTest::addColumn<QByteArray>("vcard");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QVariant>("tel");
        QTest::addColumn<QVariant>("email");
        const QVariant none;
        QTest::newRow("FN only") << card({"FN:张妈妈"}) << QVariant("张妈妈") << none << none;
        QTest::newRow("FN before N") << card({"FN:王老师", "N:Wang;Fang;;;"}) << QVariant("王老师") << none << none;
        QTest::newRow("N: first last") << card({"N:Li;Lei;;;"}) << QVariant("Lei Li") << none << none;
        QTest::newRow("N: first name only") << card({"N:;小美;;;"}) << QVariant("小美") << none << none;
        QTest::newRow("N: last name only") << card({"N:Zhou;;;;"}) << QVariant("Zhou") << none << none;
        QTest::newRow("no name") << card({"TEL:10086"}) << none << QVariant("10086") << none;
        // Of several numbers the last in the file counts, whatever its TYPE, and its blank is kept
        // here: cleaning up is left to dialling. The last e-mail wins in the same way.
        QTest::newRow("two numbers: the last") << card({"FN:A", "TEL;TYPE=HOME:0731-1", "TEL;TYPE=CELL:139 2"})
                                               << QVariant("A") << QVariant("139 2") << none;
        QTest::newRow("three numbers: the last") << card({"FN:B", "TEL:1", "TEL:2", "TEL:3"}) << QVariant("B")
                                                 << QVariant("3") << none;
        QTest::newRow("no number") << card({"FN:C", "EMAIL:c@example.com", "EMAIL:c2@example.com"}) << QVariant("C")
                                   << none << QVariant("c2@example.com");
        // A line break followed by one blank continues the line, and both are removed. In the row
        // after this one the fold splits the three bytes of 张, so lines have to be joined as bytes
        // before the text is decoded.
        QTest::newRow("folded name")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:星园大学图书馆总服务台（借还\r\n 书）\r\nEND:VCARD\r\n")
            << QVariant("星园大学图书馆总服务台（借还书）") << none << none;
        // A fold may fall inside a character's bytes.
        QTest::newRow("fold inside a character")
            << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:\xe5\xbc\n \xa0\xe4\xb8\x89\nEND:VCARD\n") << QVariant("张三")
            << none << none;
        // The prefix "item1." groups properties and isn't part of their names. The C++ literal
        // stands for a backslash and a comma in the file, which must read as a plain comma.
        QTest::newRow("escapes and groups") << card({"item1.FN:Lee\\, Ann", "item1.TEL:+1 555"})
                                            << QVariant("Lee, Ann") << QVariant("+1 555") << none;
        // The value starts at the first colon outside the parameters, whose quoted text holds a
        // comma. The scheme "tel:" then goes, leaving "+86-731-0303".
        QTest::newRow("version 4 tel address")
            << card({"FN:楼管", "TEL;VALUE=uri;TYPE=\"voice,work\":tel:+86-731-0303"}, "4.0") << QVariant("楼管")
            << QVariant("+86-731-0303") << none;
    }
    void entries()
    {
        QFETCH(QByteArray, vcard);
        QFETCH(QVariant, name);
        QFETCH(QVariant, tel);
        QFETCH(QVariant, email);
        const QList<PhoneAddressBook::Record> people = PhoneAddressBook::parse(vcard);
        QCOMPARE(people.size(), 1);
        const TKAddressBook entry = LocalAddressViewController::entryOf(people.first());
        QCOMPARE(entry.recordID, 1);
        // Presence and value are compared separately, so a missing name can't pass for an empty
        // one. For the e-mail just the value is compared.
        QCOMPARE(entry.name.has_value(), name.isValid());
        QCOMPARE(entry.name.value_or(QString()), name.toString());
        QCOMPARE(entry.tel.has_value(), tel.isValid());
        QCOMPARE(entry.tel.value_or(QString()), tel.toString());
        QCOMPARE(entry.email.value_or(QString()), email.toString());
    }

    // Lines outside a card, lines without a colon and a card that never ends are skipped without
    // spoiling their neighbours. IDs count the finished cards from 1, so 甲 gets 2 despite the
    // stray lines before it.
    void fileOrderAndBrokenCards()
    {
        const QByteArray text = card({"FN:乙"}) + QByteArray("FN:outside any card\r\nnot a property\r\n")
                                + card({"FN:甲"}) + QByteArray("BEGIN:VCARD\r\nFN:never ended\r\n");
        const QList<PhoneAddressBook::Record> people = PhoneAddressBook::parse(text);
        QCOMPARE(people.size(), 2);
        QCOMPARE(people[0].compositeName.value_or(QString()), QStringLiteral("乙"));
        QCOMPARE(people[1].compositeName.value_or(QString()), QStringLiteral("甲"));
        QCOMPARE(people[1].recordID, 2);
        QVERIFY(PhoneAddressBook::parse(QByteArray()).isEmpty());
    }

    void whereTheBookIs()
    {
        QCOMPARE(PhoneAddressBook::path(), AppPaths::dataFolder() + QStringLiteral("/contacts.vcf"));
        // Changes the environment of the whole test process, so it is unset again below before the
        // options are checked without it. While both are given, the argument wins over the
        // variable.
        qputenv("XINGYUAN_CONTACTS", "/env/book.vcf");
        QCOMPARE(StartupOptions::fromEnvironmentAndArguments({"xingyuan"}).contacts, QStringLiteral("/env/book.vcf"));
        QCOMPARE(StartupOptions::fromEnvironmentAndArguments({"xingyuan", "--contacts", "/arg/book.vcf"}).contacts,
                 QStringLiteral("/arg/book.vcf"));
        qunsetenv("XINGYUAN_CONTACTS");
        QVERIFY(StartupOptions::fromEnvironmentAndArguments({"xingyuan"}).contacts.isEmpty());
        PhoneAddressBook::setConfiguredPath(QStringLiteral("/arg/book.vcf"));
        QCOMPARE(PhoneAddressBook::path(), QStringLiteral("/arg/book.vcf"));
    }

    void screenListsTheBookInItsOrder()
    {
        PhoneAddressBook::setConfiguredPath(writeFile(
            files, "book.vcf",
            card({"FN:张妈妈", "TEL:138-0731-0101"}) + card({"N:Li;Lei;;;", "TEL:0731-1", "TEL:+86 139 0731 0202"})
                + card({"EMAIL:nobody@example.com"}) + card({"FN:小美"})));
        LocalAddressViewController *screen = openScreen();
        QVERIFY(screen);
        QCOMPARE(shownText(screen->labelTitle()), QStringLiteral("手机通讯录"));
        QStringList names, numbers;
        for (const TKAddressBook &e : screen->addressBookTemp()) {
            names.append(e.name.value_or(QString()));
            numbers.append(e.tel.value_or(QString()));
        }
        // The card with just an e-mail keeps its place with an empty name. Rows and cards
        // therefore stay in step, and index 2 below is that person.
        QCOMPARE(names, QStringList({"张妈妈", "Lei Li", "", "小美"}));
        QCOMPARE(numbers, QStringList({"138-0731-0101", "+86 139 0731 0202", "", ""}));
        TableView *table = screen->addresstable();
        QCOMPARE(table->numberOfRowsInSection(0), 4);
        TableViewCell *cell = table->cellForRowAtIndexPath({0, 1});
        QVERIFY(cell);
        QCOMPARE(shownText(cell->textLabel()), QStringLiteral("Lei Li"));
        QCOMPARE(shownText(cell->detailTextLabel()), QStringLiteral("+86 139 0731 0202"));
        QCOMPARE(table->rectForRowAtIndexPath({0, 1}).height(), 50.0);
        // Both texts on one line, the number at the right.
        QCOMPARE(cell->textLabel()->y(), cell->detailTextLabel()->y());
        QVERIFY(cell->detailTextLabel()->x() > cell->textLabel()->x());
        QVERIFY(cell->detailTextLabel()->alignment() & Qt::AlignRight);

        // The last number is dialled, reduced to dial characters.
        table->tapRowAtIndexPath({0, 1});
        // Blanks are dropped and the leading plus is kept: "+86 139 0731 0202" becomes
        // "+8613907310202". The person's first number, 0731-1, plays no part.
        QCOMPARE(UrlOpener::recordedUrls(), QList<QUrl>{QUrl("tel:+8613907310202")});
        // A person without a number has nothing to dial.
        table->tapRowAtIndexPath({0, 2});
        table->tapRowAtIndexPath({0, 3});
        QCOMPARE(UrlOpener::recordedUrls().size(), 1);
        QVERIFY(AlertView::visibleAlerts().isEmpty());

        // Nothing on the machine dials: the tap says so.
        UrlOpener::setRecording(true, false);
        table->tapRowAtIndexPath({0, 0});
        // Recording goes back to normal before the checks, since a failing QCOMPARE leaves the
        // function at once and later tests would otherwise find dialling refused.
        UrlOpener::setRecording(true);
        QCOMPARE(AlertView::visibleAlerts().size(), 1);
        QCOMPARE(AlertView::visibleAlerts().first()->message(), QStringLiteral("您的设备不支持该功能"));
        // Closes the alert, because the next test expects none to be visible.
        AlertView::visibleAlerts().first()->pressButtonAtIndex(0);
    }

    void missingBookGivesAnEmptyListAndNoAlert()
    {
        // The name is formed but no file is written, so the reading really finds nothing. That
        // counts as an empty book and not as an error, and the loaded signal still has to come.
        PhoneAddressBook::setConfiguredPath(files.filePath(QStringLiteral("absent.vcf")));
        LocalAddressViewController *screen = openScreen();
        QVERIFY(screen);
        QVERIFY(screen->addressBookTemp().isEmpty());
        QCOMPARE(screen->addresstable()->numberOfRowsInSection(0), 0);
        QVERIFY(AlertView::visibleAlerts().isEmpty());
        QVERIFY(ScreenFixture::notices(screen).isEmpty());
    }

    void screenGoneBeforeTheBookArrives()
    {
        PhoneAddressBook::setConfiguredPath(writeFile(files, "late.vcf", card({"FN:甲", "TEL:1"})));
        stack = std::make_unique<ScreenFixture::Stack>();
        // A QPointer, so the test can see the screen being deleted. The stack is dropped right
        // after the push, without waiting for the book.
        QPointer<LocalAddressViewController> screen = stack->push(new LocalAddressViewController);
        stack.reset();
        QTRY_VERIFY(!screen);
        // The reading ends and its answer finds no screen: nothing runs.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
    }

    // Digits, plus, star and hash are kept and everything else is dropped. The hash has to be
    // written as %23, since a bare one would start the fragment of the URL and be lost from the
    // number. If no dial character is left, the URL is empty and there is nothing to dial.
    void dialAddress_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("url");
        QTest::newRow("blanks and dashes") << "138 0731-0101" << "tel:13807310101";
        QTest::newRow("plus, star, hash") << "+86 (731) *88#" << "tel:+86731*88%23";
        QTest::newRow("letters only") << "call me" << "";
        QTest::newRow("empty") << "" << "";
    }
    void dialAddress()
    {
        QFETCH(QString, number);
        QFETCH(QString, url);
        QCOMPARE(LocalAddressViewController::dialUrlOf(number).toString(QUrl::FullyEncoded), url);
    }
};

QTEST_MAIN(TestPhoneContacts)
#include "tst_phonecontacts.moc"
