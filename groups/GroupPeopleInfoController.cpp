/*
 * Lists the members of one group from the local contact store in a single-section table.
 * viewDidLoad looks up the group's row by m_orgId and builds the table with this controller as
 * both data source and delegate. Each appearance then runs reloadMembers, which refills
 * m_orgContactList before the table asks for its row count and cells. The id has to be set before
 * viewDidLoad, the only place where it is read to find the group.
 */
#include "groups/GroupPeopleInfoController.h"

#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/LayoutConstraint.h"
#include "platform/ImageView.h"
#include "widgets/members/selectMemberTableViewCell.h"

namespace {
const QString kCellId = QStringLiteral("selectMemberTableViewCell");
// The head image takes the place of the pick mark, which these rows do not have.
constexpr qreal kImageX = -25;
}

GroupPeopleInfoController::GroupPeopleInfoController(QWidget *parent)
    : BaseViewController(parent)
{ }

void GroupPeopleInfoController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GroupPeopleInfoController { background: white; }"));
    m_curOrgContact = ContactDao::getContactById(m_orgId);
    addTitleBarWithBackBtn(QStringLiteral("群组成员"), true);

    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = titlebar()->y() + titlebar()->height();
    m_addressTableview = new TableView(this);
    m_addressTableview->setGeometry(0, top, W, H - 108);
    m_addressTableview->setBounces(false);
    m_addressTableview->setSeparatorStyle(TableView::SeparatorNone);
    m_addressTableview->setDataSource(this);
    m_addressTableview->setDelegate(this);
    m_addressTableview->show();
}

void GroupPeopleInfoController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    reloadMembers();
}

void GroupPeopleInfoController::reloadMembers()
{
    // Every live row under the group counts, whatever its kind.
    m_orgContactList.clear();
    // When the store has no row for the id, the list stays empty and the table shows no rows.
    if (m_curOrgContact)
        m_orgContactList = ContactDao::liveMembersOf(m_curOrgContact->mID().value_or(QString()));
    // The table exists only after viewDidLoad; an earlier call just refills the list.
    if (m_addressTableview)
        m_addressTableview->reloadData();
}

int GroupPeopleInfoController::numberOfRowsInSection(TableView *, int)
{
    return int(m_orgContactList.size());
}

qreal GroupPeopleInfoController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *GroupPeopleInfoController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    auto *cell = qobject_cast<selectMemberTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new selectMemberTableViewCell;
    // A row outside the list gets a cell that is not filled in, so at() is never called with a bad
    // index.
    if (indexPath.row < 0 || indexPath.row >= m_orgContactList.size())
        return cell;
    cell->setSelectMemberTableViewCell(m_orgContactList.at(indexPath.row));
    // Set on each pass, since a cell may be a reused one or a new one.
    cell->checkBox()->hide();
    cell->imagexconstraint()->setConstant(kImageX);
    return cell;
}
