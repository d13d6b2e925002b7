/*
 * Lists the groups of one organisation type in sections and leads from there to the other screens
 * of the picking. refreshTableView reads the sections into m_groupData, and the table callbacks
 * answer from that list. The selection is one shared object handed to each screen opened here, so
 * what is picked there shows in the strip on return. The group type has to be set before
 * viewDidLoad, which reads the first list by it.
 */
#include "groups/selectGroupViewController.h"

#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "groups/SearchGrpMemberViewController.h"
#include "groups/selectTableViewController.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/SearchBar.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/members/PickerCompletion.h"

#include "ui_selectGroupViewBody.h"

#include <QLabel>
#include <QLineEdit>

namespace {
const QString kCellId = QStringLiteral("GroupTableViewCell");
constexpr qreal kRowHeight = 50;
constexpr qreal kHeadCorner = 16;
// Discussion groups read as one list: their two sections get no title and almost no gap.
constexpr qreal kChatHeaderHeight = 0.1;
constexpr qreal kChatFooterHeight = 0.1;
constexpr qreal kGroupHeaderHeight = 30;
constexpr qreal kGroupFooterHeight = 10;
}

selectGroupViewController::selectGroupViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::selectGroupViewBody>())
{
}

selectGroupViewController::~selectGroupViewController() = default;

// m_ui exists from construction, but its widget pointers are filled only by setupUi. m_body stands
// for that step, so callers get null before viewDidLoad.
TableView *selectGroupViewController::tabGroup() const { return m_body ? m_ui->tabGroup : nullptr; }
SearchBar *selectGroupViewController::searchGroup() const { return m_body ? m_ui->searchGroup : nullptr; }

void selectGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectGroupViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("群组列表"), true);
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    // Needs the search bar and the table that setupUi has just made, so it can't move above it.
    m_members.layOut(m_body, m_ui->searchGroup, m_ui->tabGroup, this);
    m_body->show();

    TableView *table = m_ui->tabGroup;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBackgroundColor(QColor(240, 240, 240));
    setExtraCellLineHidden(table);
    refreshTableView();

    SearchBar *bar = m_ui->searchGroup;
    bar->setPlaceholder(QStringLiteral("输入用户名或群组名搜索"));
    bar->setShowsCancelButton(false);
    // The bar only opens the member search: no editing starts on this screen.
    bar->setShouldBeginEditing([this] { return searchBarShouldBeginEditing(); });
}

void selectGroupViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The unit chooser and the member search change the shared selection.
    m_members.showSelection();
}


void selectGroupViewController::refreshTableView()
{
    // Rows change only here, while titles and heights read m_GroupType live. After a later
    // setGroupType this has to run again, or the old rows show with the new type's headers.
    m_groupData = groupSectionsOf(m_GroupType);
    if (TableView *table = tabGroup())
        table->reloadData();
}

bool selectGroupViewController::searchBarShouldBeginEditing()
{
    SearchGrpMemberViewController::openAbove(this, m_members.selection(), m_CreateType);
    return false;
}

void selectGroupViewController::extendCellTouched(UnitCell *cell)
{
    // The rows are groups and carry no tick: only the set changes.
    m_members.untick(cell);
}

void selectGroupViewController::unitDoneTouched(QAbstractButton *)
{
    // The whole shared selection goes along, people picked on other screens included.
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_members.selection());
}

// ---- the list ----------------------------------------------------------------------

int selectGroupViewController::numberOfSectionsInTableView(TableView *)
{
    return int(m_groupData.size());
}

int selectGroupViewController::numberOfRowsInSection(TableView *, int section)
{
    // value() gives an empty section for a number out of range, so the answer is 0 rows instead of
    // a failed assertion.
    return int(m_groupData.value(section).group.size());
}

QString selectGroupViewController::titleForHeaderInSection(TableView *, int section)
{
    return isChat() ? QString() : m_groupData.value(section).name;
}

qreal selectGroupViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal selectGroupViewController::heightForHeaderInSection(TableView *, int)
{
    // Two sections of discussion groups add 2 × (0.1 + 0.1) = 0.4 to the list's height, two of
    // groups 2 × (30 + 10) = 80.
    return isChat() ? kChatHeaderHeight : kGroupHeaderHeight;
}

qreal selectGroupViewController::heightForFooterInSection(TableView *, int)
{
    return isChat() ? kChatFooterHeight : kGroupFooterHeight;
}

TableViewCell *selectGroupViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The cast gives null when there is no cell to reuse. The corner is set once, on a new cell,
    // and stays; what follows is set each time, because a reused cell still shows its former
    // group.
    auto *cell = qobject_cast<GroupTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) {
        cell = new GroupTableViewCell;
        cell->imgHead()->setCornerRadius(kHeadCorner);
    }
    cell->setAccessoryType(TableViewCell::AccessoryDisclosureIndicator);
    const Contact group = m_groupData.value(indexPath.section).group.value(indexPath.row);
    cell->labTitle()->setText(group.mNAME().value_or(QString()));
    ImageLoader::sharedManager().setImageWithURL(
        cell->imgHead(), FileAddress::absoluteUrl(group.mHEAD_IMG().value_or(QString())), QStringLiteral("empty_photo"));
    return cell;
}

void selectGroupViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Comes before the range check, so the highlight goes even when nothing opens.
    table->deselectRowAtIndexPath(indexPath, true);
    // A copy, sharing its data with m_groupData: the group passed on stays valid even if the
    // sections are replaced while the next screen opens.
    const QList<Contact> groups = m_groupData.value(indexPath.section).group;
    if (indexPath.row < 0 || indexPath.row >= groups.size())
        return;
    // Reached only for a real row. Reading with value() here would open the unit chooser on an
    // empty group.
    selectTableViewController::openOn(groups.at(indexPath.row), m_members.selection(), m_CreateType);
}
