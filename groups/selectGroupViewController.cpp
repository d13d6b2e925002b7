#include "groups/selectGroupViewController.h"

#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "groups/SearchGrpMemberViewController.h"
#include "groups/selectTableViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "widgets/GroupTableViewCell.h"
#include "widgets/MainDrawer.h"
#include "widgets/PickerCompletion.h"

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

TableView *selectGroupViewController::tabGroup() const { return m_body ? m_ui->tabGroup : nullptr; }
SearchBar *selectGroupViewController::searchGroup() const { return m_body ? m_ui->searchGroup : nullptr; }

void selectGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("selectGroupViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("群组列表"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();
    const int bodyHeight = H - top;
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(0, top, W, bodyHeight);
    m_ui->searchGroup->setGeometry(0, 0, W, SearchBar::kHeight);
    m_ui->tabGroup->setGeometry(0, SearchBar::kHeight, W, bodyHeight - SearchBar::kHeight - UnitView::kStripHeight);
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

    m_strip = new UnitView(QRect(0, bodyHeight - UnitView::kStripHeight, W, UnitView::kStripHeight),
                           UnitView::DoneButton, m_body);
    m_strip->setDelegate(this);
    m_strip->show();
}

void selectGroupViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!m_strip)
        return;
    // The unit chooser and the member search change the shared selection.
    m_strip->removeAll();
    if (m_selectedContact)
        for (const Contact &c : m_selectedContact->contacts())
            m_strip->addNewUnit(c);
}


void selectGroupViewController::refreshTableView()
{
    m_groupData = groupSectionsOf(m_GroupType);
    if (TableView *table = tabGroup())
        table->reloadData();
}

bool selectGroupViewController::searchBarShouldBeginEditing()
{
    NavigationController *nav = MainDrawer::navigationController();
    if (nav && nav->topViewController() == this) {
        auto *search = new SearchGrpMemberViewController;
        search->setSelectedContact(m_selectedContact);
        search->setCreateType(m_CreateType);
        nav->pushViewController(search, true);
    }
    return false;
}

void selectGroupViewController::extendCellTouched(UnitCell *cell)
{
    // The rows are groups and carry no tick: only the set changes.
    if (cell && cell->contact() && m_selectedContact)
        m_selectedContact->remove(*cell->contact());
}

void selectGroupViewController::unitDoneTouched(QAbstractButton *)
{
    PickerCompletion::unitDoneTouched(this, m_CreateType, m_selectedContact);
}

// ---- the list ----------------------------------------------------------------------

int selectGroupViewController::numberOfSectionsInTableView(TableView *)
{
    return int(m_groupData.size());
}

int selectGroupViewController::numberOfRowsInSection(TableView *, int section)
{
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
    return isChat() ? kChatHeaderHeight : kGroupHeaderHeight;
}

qreal selectGroupViewController::heightForFooterInSection(TableView *, int)
{
    return isChat() ? kChatFooterHeight : kGroupFooterHeight;
}

TableViewCell *selectGroupViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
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
    table->deselectRowAtIndexPath(indexPath, true);
    const QList<Contact> groups = m_groupData.value(indexPath.section).group;
    if (indexPath.row < 0 || indexPath.row >= groups.size())
        return;
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    auto *chooser = new selectTableViewController;
    chooser->setCurOrgContact(groups.at(indexPath.row));
    chooser->setSelectedContact(m_selectedContact);
    chooser->setCreateType(m_CreateType);
    nav->pushViewController(chooser, true);
}
