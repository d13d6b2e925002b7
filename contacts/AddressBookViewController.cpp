/*
 * Lets the user collect members from several units and send them as a new group or as additions to
 * a passed group. The shown unit fills the member list, which feeds the table; the search text
 * narrows that list, and the drawer's pane replaces the unit through the listener call. Ticks are
 * kept by id apart from the list, so they survive both filtering and a change of unit. The right
 * button leads through a confirmation to the send, and one alert handler takes the answers of the
 * confirmations and of the results. A passed group has to be set before the view loads, because
 * its member count is read then.
 */
#include "contacts/AddressBookViewController.h"

#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookTableViewCell.h"
#include "data/DataEngine.h"
#include "data/UserSettings.h"
#include "data/roads/GroupRoads.h"
#include "data/store/ContactDao.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/SearchBar.h"
#include "platform/SideDrawerController.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLabel>
#include <QPushButton>

namespace {
const QString kCellId = QStringLiteral("AddressBookTableViewCell");
constexpr int kRowHeight = 50;

QPushButton *titleBarButton(const QString &title, const QRect &frame, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setGeometry(frame);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-weight: bold; font-size: 13px; "
        "border-image: url(:/images/btntop_right_over.svg) 10 10 10 10 stretch stretch; border-width: 0px; } "
        "QPushButton:pressed { border-image: url(:/images/btntop_right_over_press.svg) 10 10 10 10 stretch stretch; }"));
    button->show();
    return button;
}

// A unit that was not found and a unit without a name both give an empty title.
QString unitName(const std::optional<Contact> &unit)
{
    return unit ? unit->mNAME().value_or(QString()) : QString();
}
}

AddressBookViewController::AddressBookViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void AddressBookViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AddressBookViewController { background: white; }"));
    // The screen starts at the user's own unit. If the directory has no row for it, the title is
    // empty and the list is cleared.
    m_curOrgContact = ContactDao::getContactById(UserSettings::orgId());
    addTitleBarWithBackBtn(unitName(m_curOrgContact), false);

    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const int top = DeviceMetrics::topBarHeight();
    const int buttonY = DeviceMetrics::systemVersionNumber() <= 7.0 ? 7 : 27;
    m_leftBtn = titleBarButton(QStringLiteral("切换群组"), QRect(10, buttonY, 65, 30), titlebar());
    connect(m_leftBtn, &QPushButton::clicked, this, [this] { addressbookShowLeftView(); });
    m_rightBtn = titleBarButton(QStringLiteral("取消"), QRect(W - 50, buttonY, 40, 30), titlebar());
    // The right button answers the touch going down.
    connect(m_rightBtn, &QPushButton::pressed, this, [this] { addressbookShowRightView(); });

    m_searchBar = new SearchBar(this);
    m_searchBar->setGeometry(0, top, W, SearchBar::kHeight);
    m_searchBar->setPlaceholder(QStringLiteral("搜索"));
    m_searchBar->setShowsCancelButton(false);
    // The handler uses the table without a check. The table is created further down in this
    // method, so the search text must not change before that.
    connect(m_searchBar, &SearchBar::textDidChange, this, [this](const QString &text) {
        resortContactList(text);
        m_addressTableview->reloadData();
    });
    connect(m_searchBar, &SearchBar::cancelButtonClicked, this, [this] {
        resortContactList(QString());
        m_addressTableview->reloadData();
    });

    m_addressTableview = new TableView(this);
    m_addressTableview->setGeometry(0, top + SearchBar::kHeight, W, H - top - 49);
    m_addressTableview->setBounces(false);
    m_addressTableview->setAlwaysBounceVertical(false);
    m_addressTableview->setSeparatorStyle(TableView::SeparatorNone);
    m_addressTableview->setRowHeight(kRowHeight);
    m_addressTableview->setDataSource(this);
    m_addressTableview->setDelegate(this);
    setExtraCellLineHidden(m_addressTableview);

    m_ticked.clear();
    m_selected.clear();
    // Read once, at load: the count goes into the right button's label for additions to a passed
    // group.
    if (m_passOrgContact)
        m_passOrgChildCount = ContactDao::queryChildCount(m_passOrgContact->mID().value_or(QString()));
    // From here on a pick in the pane arrives in onGroupClick. Without a drawer, or with another
    // kind of pane, the screen stays on its first unit.
    if (SideDrawerController *container = drawer()) {
        if (auto *pane = qobject_cast<AddressBookLeftViewController *>(container->leftViewController()))
            pane->setGroupdelegate(this);
    }
    resortContactList(QString());
    m_addressTableview->reloadData();
}

void AddressBookViewController::btnBack()
{
}

// Changes the rows but not the table, so callers follow it with reloadData. Otherwise the table
// would keep showing cells of the former rows.
void AddressBookViewController::resortContactList(const QString &key)
{
    if (m_curOrgContact)
        m_members.listUnit(m_curOrgContact->mID().value_or(QString()), key);
    else
        m_members.clear();
}

void AddressBookViewController::onGroupClick(const QString &unitId)
{
    showUnit(unitId);
}

// An id without a directory row empties the title and the list instead of keeping the former unit.
// The checks on the title label and the table let the call come before the view is built.
void AddressBookViewController::showUnit(const QString &unitId)
{
    m_curOrgContact = ContactDao::getContactById(unitId);
    if (labelTitle())
        labelTitle()->setText(unitName(m_curOrgContact));
    // The whole unit, whatever the filter holds; the picks stay.
    resortContactList(QString());
    if (m_addressTableview)
        m_addressTableview->reloadData();
}

void AddressBookViewController::addressbookShowLeftView()
{
    if (SideDrawerController *container = drawer())
        container->open();
}

// For a new group, one pick still reads "取消", since a group needs two; 2 to 99 picks read "完成".
// didSelectRowAtIndexPath sets this label after each change of the picks.
QString AddressBookViewController::rightButtonTitle() const
{
    const int n = int(m_ticked.size());
    if (m_passOrgContact && n >= 1 && n + m_passOrgChildCount <= kGroupLimit)
        return QStringLiteral("完成");
    if (n >= 2 && n <= kGroupLimit)
        return QStringLiteral("完成");
    return QStringLiteral("取消");
}

void AddressBookViewController::addressbookShowRightView()
{
    const int n = int(m_ticked.size());
    // Adding to a passed group is tested first because one pick is enough for it, while a new
    // group needs two. With a passed group and no pick, the code falls through to the branch that
    // leaves the screen.
    if (m_passOrgContact && n >= 1) {
        auto *alert = new AlertView(QStringLiteral("确定添加人员?"), QString(), QStringLiteral("放弃"),
                                    {QStringLiteral("确认")}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
        // The tag is how alertView tells this confirmation from the one for a new group, so it is
        // set before the alert can be answered.
        alert->setTag(kAddMembersAlertTag);
        alert->show(this);
        return;
    }
    if (n < 2) {
        if (NavigationController *nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }
    auto *alert = new AlertView(QStringLiteral("确定创建群组?"), QString(), QStringLiteral("放弃"),
                                {QStringLiteral("确认")}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(kCreateGroupAlertTag);
    alert->show(this);
}

void AddressBookViewController::alertView(ChoiceDialog *alert, int buttonIndex)
{
    // Button 0 is the cancel title of each alert here, "放弃" or "返回上一级", and leaves the screen in
    // both cases. Other buttons act by tag; an alert without one of the two tags just closes,
    // which keeps the screen and its picks.
    if (buttonIndex == 0) {
        if (NavigationController *nav = navigationController())
            nav->popViewControllerAnimated(true);
        return;
    }
    if (alert->tag() == kCreateGroupAlertTag)
        createGroup();
    else if (alert->tag() == kAddMembersAlertTag)
        addGroupMember();
}

QString AddressBookViewController::memberText() const
{
    // Built from a copy: the user's own id goes into the text, not into the picks, so
    // a refused send leaves the picks (and their count) as the user made them.
    const QString own = DataEngine::getInstance()->userId();
    QString text;
    // Walks the ticks backwards and skips the user's own id, which is appended once at the end.
    // With ticks a, u, b and own id u the text is "b,a,u,", so ticking oneself makes no duplicate.
    for (auto it = m_ticked.crbegin(); it != m_ticked.crend(); ++it) {
        if (*it != own)
            text += *it + QLatin1Char(',');
    }
    return text + own + QLatin1Char(',');
}

void AddressBookViewController::addGroupMember()
{
    if (!m_passOrgContact)
        return;
    send(GroupRoads::addMembers(m_passOrgContact->mID().value_or(QString()), memberText()),
         QStringLiteral("添加群成员失败！"), QStringLiteral("添加群成员成功！"), QStringLiteral("添加群成员"));
}

void AddressBookViewController::createGroup()
{
    send(GroupRoads::found({{QStringLiteral("userIds"), memberText()}}), QStringLiteral("创建失败！"),
         QStringLiteral("创建成功！"), QStringLiteral("创建群组"));
}

void AddressBookViewController::send(CommandRoad road, const QString &failureText, const QString &successText,
                                     const QString &action)
{
    // The handlers run after this method has returned, so they hold the texts by copy. A refused
    // send offers the choice to stay or leave; an accepted one with a lagging local copy shows
    // only a notice, as sending the same picks again would repeat a change already made.
    ScreenRequest(this, std::move(road))
        .busy(this)
        .fail([this, failureText, action](const ScreenRequest::Reply &reply) {
            // The server made the change; only the local copy lags.
            if (reply.accepted())
                showAlertHUD(CommandRoad::outcomeText(action, reply));
            else
                showFailure(CommandRoad::failureText(failureText, reply));
        })
        .done([this, successText](const QVariant &) {
            // This alert carries no tag and has only its cancel button, so any press reaches the
            // button 0 branch of alertView and leaves the screen.
            auto *alert = new AlertView(QStringLiteral("提示"), successText, QStringLiteral("返回上一级"), {},
                                        [this](ChoiceDialog *d, int i) { alertView(d, i); });
            alert->show(this);
        })
        .send();
}

// "返回上一级" is button 0 and leaves. "确定" matches no tag in alertView, so the user stays with the
// picks intact and can send again.
void AddressBookViewController::showFailure(const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("返回上一级"),
                                {QStringLiteral("确定")}, [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->show(this);
}

// ---- the list ----

int AddressBookViewController::numberOfSectionsInTableView(TableView *)
{
    return m_members.sectionCount();
}

int AddressBookViewController::numberOfRowsInSection(TableView *, int section)
{
    return m_members.rowCount(section);
}

QStringList AddressBookViewController::sectionIndexTitlesForTableView(TableView *)
{
    return m_members.indexTitles();
}

qreal AddressBookViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *AddressBookViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The cast relies on kCellId being used for this cell class alone; another class under the
    // same id would break it.
    auto *cell = static_cast<AddressBookTableViewCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new AddressBookTableViewCell(kCellId);
    cell->setSelectionStyle(TableViewCell::SelectionNone);
    if (const Contact *row = m_members.rowAt(indexPath)) {
        // Rows are in pick mode whatever isCreateGroup says.
        cell->setContactValue(*row, true);
        // Set for each row, ticked or not, because a reused cell still carries the tick picture of
        // its former row. A row without an id shows as unticked.
        cell->setContactSelected(row->mID() && m_selected.contains(*row->mID()));
    }
    return cell;
}

void AddressBookViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    const Contact *row = m_members.rowAt(indexPath);
    // Without an id there is nothing to send, so such a row cannot be ticked.
    if (!row || !row->mID())
        return;
    // Units can be picked as well as people; a unit's id goes into the member text.
    const QString id = *row->mID();
    // remove() returns true only if the id was in the set, so one call both tests and unticks. The
    // set and the ordered list must change together: the set draws the ticks, the list is what
    // gets counted and sent.
    if (m_selected.remove(id))
        m_ticked.removeOne(id);
    else {
        m_selected.insert(id);
        m_ticked.append(id);
    }
    // Only the tapped cell is repainted, without a reload. If the table gives no cell, nothing is
    // lost, since the tick is read from the set when the row is next built.
    if (auto *cell = static_cast<AddressBookTableViewCell *>(table->cellForRowAtIndexPath(indexPath)))
        cell->setContactSelected(m_selected.contains(id));
    m_rightBtn->setText(rightButtonTitle());
}
