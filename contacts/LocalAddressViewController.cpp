/*
 * Lists the people of the phone's address book and dials the one tapped. viewDidLoad builds an
 * empty table and asks for access; the answer turns the records into entries with entryOf, reloads
 * the table and emits addressBookLoaded. Rows and taps then read m_addressBookTemp by row index,
 * and a tap sends the number through dialUrlOf, whose empty result means there is nothing to open.
 */
#include "contacts/LocalAddressViewController.h"

#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/UiLog.h"
#include "platform/UrlOpener.h"

#include "ui_LocalAddressViewBody.h"

#include <QLabel>

namespace {
const QString kCellId = QStringLiteral("Cell");
}

LocalAddressViewController::LocalAddressViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

LocalAddressViewController::~LocalAddressViewController() = default;

TableView *LocalAddressViewController::addresstable() const
{
    // The form is made in viewDidLoad; before that there is no table.
    return m_ui ? m_ui->addresstable : nullptr;
}

void LocalAddressViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    m_addressBookTemp.clear();
    setStyleSheet(QStringLiteral("LocalAddressViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("手机通讯录"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    auto *body = new QWidget(this);
    m_ui = std::make_unique<Ui::LocalAddressViewBody>();
    m_ui->setupUi(body);
    body->setGeometry(bodyFrame());
    const int bodyHeight = bodyFrame().height();
    m_ui->addresstable->setGeometry(0, 0, W, bodyHeight);
    m_ui->addresstable->setDataSource(this);
    m_ui->addresstable->setDelegate(this);
    body->show();

    // The book is read off the interface thread; the answer comes back here, and not
    // at all once the screen has gone.
    PhoneAddressBook::requestAccess(this, [this](bool granted, const PhoneAddressBook &book) {
        // Set for refused access too, and before the signal below, so a receiver of
        // addressBookLoaded finds isLoaded true and the rows in place.
        m_loaded = true;
        if (granted) {
            for (const PhoneAddressBook::Record &person : book.allPeople())
                m_addressBookTemp.append(entryOf(person));
        }
        m_ui->addresstable->reloadData();
        emit addressBookLoaded();
    });
}

TKAddressBook LocalAddressViewController::entryOf(const PhoneAddressBook::Record &person)
{
    TKAddressBook entry;
    // With no composite name, "Ann" and "Lee" give "Ann Lee" and a last name alone gives "Lee".
    // With no name at all the entry's name stays unset and the row shows an empty title.
    if (person.compositeName)
        entry.name = person.compositeName;
    else if (person.lastName)
        entry.name = person.firstName ? QStringLiteral("%1 %2").arg(*person.firstName, *person.lastName)
                                      : *person.lastName;
    else
        entry.name = person.firstName;
    entry.recordID = person.recordID;
    if (!person.phones.isEmpty())
        entry.tel = person.phones.last();
    if (!person.emails.isEmpty())
        entry.email = person.emails.last();
    return entry;
}

QUrl LocalAddressViewController::dialUrlOf(const QString &number)
{
    QString dial;
    // Spaces, brackets, dashes and letters fall out: "+49 (30) 12-34" becomes "+49301234". Digits
    // of other scripts are dropped as well, since the test is for the ASCII range.
    for (const QChar c : number) {
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('*')
            || c == QLatin1Char('#'))
            dial.append(c);
    }
    if (dial.isEmpty())
        return QUrl();
    QUrl url;
    url.setScheme(QStringLiteral("tel"));
    // The decoded mode takes the text literally and encodes what an address cannot hold, so
    // "*100#" gives "tel:*100%23" and the "#" does not start a fragment.
    url.setPath(dial, QUrl::DecodedMode);
    return url;
}

int LocalAddressViewController::numberOfRowsInSection(TableView *, int)
{
    return int(m_addressBookTemp.size());
}

qreal LocalAddressViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *LocalAddressViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell) {
        cell = new TableViewCell(kCellId);
        cell->setCellStyle(TableViewCell::StyleRightDetail);
    }
    if (indexPath.row >= 0 && indexPath.row < m_addressBookTemp.size()) {
        const TKAddressBook &entry = m_addressBookTemp[indexPath.row];
        // Both labels are set even when the value is missing, because a reused cell still holds
        // the texts of its earlier row.
        cell->textLabel()->setText(entry.name.value_or(QString()));
        cell->detailTextLabel()->setText(entry.tel.value_or(QString()));
    }
    return cell;
}

void LocalAddressViewController::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_addressBookTemp.size())
        return;
    // A person without a number has nothing to dial.
    const QUrl url = dialUrlOf(m_addressBookTemp[indexPath.row].tel.value_or(QString()));
    // This also covers a stored number without a single dial character, such as "none".
    if (url.isEmpty())
        return;
    if (!UrlOpener::openURL(url)) {
        qCInfo(lcUi) << "phone contacts: nothing on this system dials";
        AlertView::showNotSupported(this);
    }
}
