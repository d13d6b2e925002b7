#include "contacts/AddressBookLeftViewController.h"

#include "data/DataEngine.h"
#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/SideDrawerController.h"

#include <QLabel>

namespace {
const QString kCellId = QStringLiteral("OrgCell");
}

AddressBookLeftViewController::AddressBookLeftViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void AddressBookLeftViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AddressBookLeftViewController { background: rgb(245,245,245); }"));
    const int top = DeviceMetrics::topBarHeight();
    m_table = new TableView(this);
    m_table->setGeometry(0, top, SideDrawerController::kLeftWidth, height() - top);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->show();
    refrshOrgData();
}

void AddressBookLeftViewController::refrshOrgData()
{
    m_orgs = ContactDao::queryAllOrgWithCount();
    const QVariant own = DataEngine::getInstance()->getGlobalVar(QStringLiteral("USER_ORGID"));
    m_selected = -1;
    for (int i = 0; own.isValid() && i < m_orgs.size(); ++i) {
        if (m_orgs.at(i).mID() == own.toString()) {
            m_selected = i;
            break;
        }
    }
    if (m_table) {
        m_table->reloadData();
        if (m_selected >= 0)
            m_table->selectRowAtIndexPath(IndexPath{0, m_selected}, false);
    }
}

int AddressBookLeftViewController::numberOfRowsInSection(TableView *, int)
{
    return m_orgs.size();
}

TableViewCell *AddressBookLeftViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell)
        cell = new TableViewCell(kCellId);
    const Contact &org = m_orgs.at(indexPath.row);
    // The unit's member count comes in the row's extra text.
    cell->textLabel()->setText(QStringLiteral("%1 (%2)").arg(org.mNAME().value_or(QString()),
                                                           org.otherInfo().value_or(QStringLiteral("0"))));
    return cell;
}
