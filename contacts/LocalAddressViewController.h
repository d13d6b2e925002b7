#pragma once

#include "contacts/TKAddressBook.h"
#include "platform/PhoneAddressBook.h"
#include "platform/TableView.h"
#include "widgets/screen/BaseViewController.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace Ui {
class LocalAddressViewBody;
}

// The screen "手机通讯录": the people of the device's own address book with their last
// phone number, in the book's order; a tap dials the number. It neither stores nor
// sends anything. The book is read away from the interface, and the list fills once
// access is granted; refused access leaves it empty, without a message.
class LocalAddressViewController : public BaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 50;

    explicit LocalAddressViewController(QWidget *parent = nullptr);
    ~LocalAddressViewController() override;

    void viewDidLoad() override;

    // One entry from a person of the book: the composite name, else "first last" when
    // a last name exists, else the first name; the last number and the last address.
    static TKAddressBook entryOf(const PhoneAddressBook::Record &person);
    // The "tel:" address of a number: its dial characters (digits, "+", "*", "#", the
    // last written "%23" as an address needs); empty when none is left.
    static QUrl dialUrlOf(const QString &number);

    const QList<TKAddressBook> &addressBookTemp() const { return m_addressBookTemp; }
    TableView *addresstable() const;
    // The book has been read (granted or not).
    bool isLoaded() const { return m_loaded; }

    int numberOfRowsInSection(TableView *table, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    qreal heightForRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath) override;

signals:
    void addressBookLoaded();

private:
    std::unique_ptr<Ui::LocalAddressViewBody> m_ui;
    QList<TKAddressBook> m_addressBookTemp;
    bool m_loaded = false;
};
