/*
 * Lists either the user's groups in named sections or the discussion groups as one flat list,
 * chosen by the type string set before the view loads. The same object also serves the table of
 * the creation popover, so the table callbacks ask isPopover first and, where the two lists
 * differ, read the tag viewDidLoad put on the main table. The lists are read again as a whole when
 * the view loads or appears and when a contact change is announced. Rows, the popover and the
 * search bar lead to other screens through Routes.
 */
#include "groups/GChatViewController.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "data/FileAddress.h"
#include "data/store/ContactDao.h"
#include "data/TabRefresh.h"
#include "groups/GroupSteps.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "platform/NavigationController.h"
#include "platform/PopoverListView.h"
#include "platform/SearchBar.h"
#include "platform/UiLog.h"
#include "platform/ViewTags.h"
#include "widgets/members/GroupTableViewCell.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/Routes.h"

#include "ui_GroupChatView.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace {
const QString kCellId = QStringLiteral("GroupTableViewCell");
constexpr qreal kGroupHeaderHeight = 25;
// Height for a header or footer that shows nothing: the discussion groups' header and the footers
// of both lists.
constexpr qreal kThinHeight = 0.1;
// Space above and below the head image: in a row 65 high, 7 + 7 leaves 51 for the picture.
constexpr int kHeadMargin = 7;
constexpr qreal kHeadCorner = 17;
}

GChatViewController::GChatViewController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::GroupChatView>())
{
    // A group the directory gains or loses while the list is open (one founded whose
    // answer was lost and found out later) shows at once.
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kContactChange,
                                                    [this](const Notification &) { refreshShownList(); });
}

GChatViewController::~GChatViewController()
{
    // The observer's lambda captures this, so it has to be removed before the object goes; a later
    // announcement would otherwise call into a destroyed screen.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The popover is created without a parent and refers to this object as data source and
    // delegate. The QPointer is null if it has already been deleted.
    if (m_popover)
        m_popover->deleteLater();
}

// Null until viewDidLoad has created m_body, because the pointers in m_ui are filled in by
// setupUi; the refresh methods rely on this check.
TableView *GChatViewController::tabGroup() const { return m_body ? m_ui->tabGroup : nullptr; }
SearchBar *GChatViewController::searchGroup() const { return m_body ? m_ui->searchGroup : nullptr; }

bool GChatViewController::isPopover(TableView *table) const
{
    // Compares the table itself and not a tag. Without a live popover the answer is false, and
    // callers go on to the main list.
    return m_popover && table == m_popover->tableView();
}

bool GChatViewController::isChats() const
{
    // Any other value, an unset one included, selects the group list.
    return m_gChatType == QLatin1String("4");
}

void GChatViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // Titles and pictures are parallel lists, and the row number is also what chooseCreateRow
    // switches on. Adding or moving an entry means changing all three together.
    m_sTitles = {QStringLiteral("创建群组"), QStringLiteral("创建讨论组"), QStringLiteral("扫一扫进群")};
    m_sPics = {QStringLiteral("creategroup.png"), QStringLiteral("creategroup.png"), QStringLiteral("pic_scan.png")};
    m_groupData.clear();
    m_chatData.clear();
    setStyleSheet(QStringLiteral("GChatViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(m_gChatType == QLatin1String("5") ? QStringLiteral("群组") : QStringLiteral("讨论组"), true);

    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    m_ui->searchGroup->setGeometry(0, 0, W, SearchBar::kHeight);
    // The table starts where the search bar ends and takes the rest, so the two heights add up to
    // the body's.
    m_ui->tabGroup->setGeometry(0, SearchBar::kHeight, W, bodyFrame().height() - SearchBar::kHeight);
    m_body->show();

    m_rightButton = new QPushButton(titlebar());
    m_rightButton->setObjectName(QStringLiteral("rightButton"));
    m_rightButton->setGeometry(258, DeviceMetrics::isAboveSeven() ? 20 : 0, 60, 40);
    m_rightButton->setFlat(true);
    m_rightButton->setCursor(Qt::PointingHandCursor);
    m_rightButton->setIcon(QIcon(QPixmap::fromImage(ImageNamed::image(QStringLiteral("addfriend_group_flag"),
                                                                      QSizeF(22, 22)))));
    m_rightButton->setIconSize(QSize(22, 22));
    m_rightButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_rightButton, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_rightButton->show();

    TableView *table = m_ui->tabGroup;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBackgroundColor(QColor(240, 240, 240));
    // The tag has to be in place before the refresh: reloadData makes the table ask the callbacks,
    // and they choose their rows by it.
    if (isChats()) {
        ViewTags::setTag(table, kChatsTag);
        refreshChatTableView();
    } else {
        ViewTags::setTag(table, kGroupsTag);
        refreshTableView();
    }

    SearchBar *bar = m_ui->searchGroup;
    bar->setShowsCancelButton(false);
    bar->setPlaceholder(QString());
    // The bar only opens the search screen: no editing starts here.
    bar->setShouldBeginEditing([this] {
        NavigationController *nav = MainDrawer::navigationController();
        // Pushes only while this screen is on top, so another touch on the bar during the change
        // of screens does not stack a second search screen.
        if (nav && nav->topViewController() == this)
            Routes::push(Routes::groupSearch(), true);
        return false;
    });
    // Logs only the length of the text, not the text itself; the lists are not filtered by it.
    connect(bar, &SearchBar::textDidChange, this,
            [](const QString &text) { qCDebug(lcUi) << "group lists: search text" << text.size() << "characters"; });
}

void GChatViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // A group founded, renamed or left elsewhere shows on return.
    refreshShownList();
}

void GChatViewController::refreshShownList()
{
    // The observer is registered in the constructor, so an announcement can come before the view
    // is built. Nothing is read then, as viewDidLoad makes the first read itself.
    if (!m_body)
        return;
    if (isChats())
        refreshChatTableView();
    else
        refreshTableView();
}

void GChatViewController::refreshTableView()
{
    // The data is replaced before reloadData, since the table takes its counts and rows from it.
    m_groupData = groupSectionsOf(QStringLiteral("Group"));
    if (TableView *table = tabGroup())
        table->reloadData();
}

void GChatViewController::refreshChatTableView()
{
    m_chatData = ContactDao::liveGroupsOfKind(QStringLiteral("Chat"));
    if (TableView *table = tabGroup())
        table->reloadData();
}

void GChatViewController::btnBack()
{
    TabRefresh::setNeeded(true);
    BaseViewController::btnBack();
}

void GChatViewController::showRightBtnView()
{
    // Dismisses a popover still open before m_popover is pointed at the new one; after that,
    // isPopover no longer recognises the old table.
    if (m_popover)
        m_popover->dismiss();
    // The popover is centred on x 240, y 130, and its height holds three rows of 40. With a view
    // width of 320, w is 158, so it spans 161 to 319 across and 70 to 190 down.
    const int w = width() - 162;
    const int h = 120;
    m_popover = new PopoverListView(QRect(240 - w / 2, 130 - h / 2, w, h));
    m_popover->tableView()->setDataSource(this);
    m_popover->tableView()->setDelegate(this);
    m_popover->tableView()->setScrollEnabled(true);
    m_popover->show(this);
}

void GChatViewController::chooseCreateRow(int row)
{
    switch (row) {
    case 0:
        Routes::push(Routes::foundGroup());
        break;
    case 1:
        Routes::push(Routes::foundDiscussionGroup());
        break;
    case 2:
        Routes::push(Routes::scan());
        break;
    default:
        break;
    }
}

// ---- the lists ---------------------------------------------------------------------

int GChatViewController::numberOfSectionsInTableView(TableView *table)
{
    // One section even when there are no rows, whereas the group list can have no section at all.
    if (isPopover(table) || ViewTags::tag(table) == kChatsTag)
        return 1;
    return int(m_groupData.size());
}

int GChatViewController::numberOfRowsInSection(TableView *table, int section)
{
    if (isPopover(table))
        return int(m_sTitles.size());
    if (ViewTags::tag(table) == kChatsTag)
        return int(m_chatData.size());
    // value() gives an empty section for an index out of range, so the count is then 0.
    return int(m_groupData.value(section).group.size());
}

QString GChatViewController::titleForHeaderInSection(TableView *table, int section)
{
    if (isPopover(table) || ViewTags::tag(table) == kChatsTag)
        return QString();
    return m_groupData.value(section).name;
}

qreal GChatViewController::heightForRowAtIndexPath(TableView *table, const IndexPath &)
{
    return isPopover(table) ? kPopRowHeight : kRowHeight;
}

qreal GChatViewController::heightForHeaderInSection(TableView *table, int)
{
    if (isPopover(table))
        return 0;
    // Group sections need the 25 for their names; discussion groups have no title to show.
    return ViewTags::tag(table) == kChatsTag ? kThinHeight : kGroupHeaderHeight;
}

qreal GChatViewController::heightForFooterInSection(TableView *table, int)
{
    return isPopover(table) ? 0 : kThinHeight;
}

TableViewCell *GChatViewController::popoverCell(const IndexPath &indexPath)
{
    // Built anew for each request, with no reuse. In the 40-high row the icon is centred, 10 + 20
    // + 10, and the title starts at 45, 10 past the icon's right edge.
    auto *cell = new PersonalCenterTableViewCell(QStringLiteral("PersonalCenterTableViewCell"));
    auto *icon = new ImageView(ImageNamed::image(m_sPics.value(indexPath.row), QSizeF(20, 20)), cell);
    icon->setContentMode(ImageView::ScaleAspectFit);
    icon->setGeometry(15, 10, 20, 20);
    auto *label = new QLabel(m_sTitles.value(indexPath.row), cell);
    label->setObjectName(QStringLiteral("popTitle"));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(85,85,85); font-size: 12px; background: transparent;"));
    label->setGeometry(45, 0, 120, int(kPopRowHeight));
    return cell;
}

TableViewCell *GChatViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (isPopover(table))
        return popoverCell(indexPath);
    auto *cell = qobject_cast<GroupTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell) {
        // Margins and corner are set only on a new cell, as they are the same for every row. The
        // name and picture depend on the row and are set on each call, so a reused cell does not
        // keep old ones.
        cell = new GroupTableViewCell;
        cell->imgTopConstraint()->setConstant(kHeadMargin);
        cell->imgBottomConstraint()->setConstant(kHeadMargin);
        cell->imgHead()->setCornerRadius(kHeadCorner);
    }
    const bool chats = ViewTags::tag(table) == kChatsTag;
    const Contact group =
        chats ? m_chatData.value(indexPath.row) : m_groupData.value(indexPath.section).group.value(indexPath.row);
    // Under the one name every screen shows (the chat's, which a rename announced in it
    // set before the directory brings the row).
    cell->labTitle()->setText(GroupSteps::nameOf(group));
    // Discussion groups follow the same address rule as groups: a relative path is
    // the file engine's.
    ImageLoader::sharedManager().setImageWithURL(cell->imgHead(),
                                                 FileAddress::absoluteUrl(group.mHEAD_IMG().value_or(QString())),
                                                 chats ? QStringLiteral("chat") : QStringLiteral("group"));
    return cell;
}

void GChatViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (isPopover(table)) {
        // Dismissed first, so that the popover is not left open over the screen the chosen row
        // pushes.
        m_popover->dismiss();
        chooseCreateRow(indexPath.row);
        return;
    }
    // Clears the highlight, so the row is not still selected when the user comes back.
    table->deselectRowAtIndexPath(indexPath, true);
    const bool chats = ViewTags::tag(table) == kChatsTag;
    // A local copy, cheap because QList shares its data. It keeps the reference taken below valid
    // even if a refresh replaces the member lists during the push.
    const QList<Contact> rows = chats ? m_chatData : m_groupData.value(indexPath.section).group;
    // An unknown section gives an empty list, so this check covers a stale section as well as a
    // stale row.
    if (indexPath.row < 0 || indexPath.row >= rows.size())
        return;
    const Contact &group = rows.at(indexPath.row);
    Routes::push(Routes::chat(ChatTarget::group(group)));
}
