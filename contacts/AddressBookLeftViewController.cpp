/*
 * Lists the directory's units in a drawer pane and tells a listener which one was picked.
 * viewDidLoad builds the widgets and reads the units; a tap on a row or on the switch updates the
 * state, calls the listener with the selected id and closes the drawer. The pane has two forms
 * chosen by m_isCreateGroup: the usual one carries a button that opens a second drawer, whose pane
 * is the same class in its create-group form, without that button.
 */
#include "contacts/AddressBookLeftViewController.h"

#include "contacts/AddressBookLeftTableViewCell.h"
#include "contacts/AddressBookViewController.h"
#include "data/UserSettings.h"
#include "data/store/ContactDao.h"
#include "data/store/SessionIds.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PlainLabel.h"
#include "platform/SideDrawerController.h"
#include "platform/Switch.h"
#include "widgets/screen/MainDrawer.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr int kBarHeight = 44;
const QString kPaneGrey = QStringLiteral("rgb(236,235,243)");

QLabel *boldLabel(const QString &text, const QRect &frame, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    label->setGeometry(frame);
    QFont font = label->font();
    font.setPixelSize(14);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("background: transparent; color: black;"));
    return label;
}
}

AddressBookLeftViewController::AddressBookLeftViewController(QWidget *parent)
    : ViewController(parent)
{
}

// The listener is given out only while m_groupdelegateObject is set, so callers must be ready for
// null.
OnGroupClickListener *AddressBookLeftViewController::groupdelegate() const
{
    return m_groupdelegateObject ? m_groupdelegate : nullptr;
}

void AddressBookLeftViewController::setGroupdelegate(OnGroupClickListener *listener)
{
    m_groupdelegate = listener;
    // The cast yields null for a listener that is not a QObject, and groupdelegate() then returns
    // null for it. A listener must therefore derive from QObject as well, or it is never called.
    m_groupdelegateObject = dynamic_cast<QObject *>(listener);
}

// The form of the pane is settled here, so setIsCreateGroup must be called before the view loads;
// a later change would not move the table or remove the button.
void AddressBookLeftViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("AddressBookLeftViewController { background: %1; }").arg(kPaneGrey));
    const QSizeF screen = DeviceMetrics::screenSize();
    const int W = int(screen.width());
    const int H = int(screen.height());
    // The bars take four fifths of the width: on a screen 375 wide they are 300 wide, and the
    // switch sits at 230.
    const int barWidth = int(0.8 * W);

    if (!m_isCreateGroup) {
        m_createGroupButton = new QPushButton(this);
        m_createGroupButton->setObjectName(QStringLiteral("createGroupButton"));
        m_createGroupButton->setGeometry(0, DeviceMetrics::statusBarHeight(), barWidth, kBarHeight);
        m_createGroupButton->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; border: none; }").arg(kPaneGrey));
        boldLabel(QStringLiteral("创建群组"), QRect(100, 5, 100, 30), m_createGroupButton);
        auto *icon = new ImageView(ImageNamed::image(QStringLiteral("addgroupbutton.png")), m_createGroupButton);
        icon->setContentMode(ImageView::ScaleAspectFit);
        icon->setGeometry(20, 12, 20, 20);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(m_createGroupButton, &QPushButton::clicked, this, [this] { addGroupBtn(); });
    }

    m_groupTableview = new TableView(this);
    // Without the button the table moves up to the status bar and grows. On a screen 667 high it
    // is 647 high in the create-group form and 559 otherwise.
    const int top = m_isCreateGroup ? DeviceMetrics::statusBarHeight() : DeviceMetrics::topBarHeight();
    m_groupTableview->setGeometry(0, top, W, m_isCreateGroup ? H - 20 : H - 108);
    m_groupTableview->setBackgroundColor(QColor(236, 235, 243));
    m_groupTableview->setBounces(false);
    m_groupTableview->setAlwaysBounceVertical(false);
    m_groupTableview->setDataSource(this);
    m_groupTableview->setDelegate(this);

    m_bottomBar = new QWidget(this);
    m_bottomBar->setObjectName(QStringLiteral("bottomBar"));
    m_bottomBar->setAttribute(Qt::WA_StyledBackground, true);
    m_bottomBar->setStyleSheet(QStringLiteral("#bottomBar { background: %1; }").arg(kPaneGrey));
    m_bottomBar->setGeometry(0, height() - kBarHeight, barWidth, kBarHeight);
    boldLabel(QStringLiteral("显示未激活人员"), QRect(5, 5, 180, 30), m_bottomBar);
    m_activateSwitchBtn = new Switch(m_bottomBar);
    m_activateSwitchBtn->move(barWidth - 70, 5);
    m_activateSwitchBtn->setOn(true);
    connect(m_activateSwitchBtn, &Switch::valueChanged, this, [this] { activateSwitchBtn(); });
    // Only "OFF" hides: no value, or any other, keeps everyone listed.
    if (!UserSettings::showsInactiveUsers())
        m_activateSwitchBtn->setOn(false);

    m_orglist = ContactDao::queryAllOrgWithCount();
    m_selectOrgID = UserSettings::orgId();
    m_groupTableview->reloadData();
}

// A resize can come before the view has loaded, when there is no bottom bar yet. Afterwards the
// bar follows the pane's real height and not the screen's.
void AddressBookLeftViewController::resizeEvent(QResizeEvent *event)
{
    ViewController::resizeEvent(event);
    if (m_bottomBar)
        m_bottomBar->move(0, height() - kBarHeight);
}

// Re-reads the units and sets the selection back to the stored unit, dropping a pick made only in
// this pane. The create-group form keeps the list it loaded with.
void AddressBookLeftViewController::refreshOrgData()
{
    if (m_isCreateGroup)
        return;
    m_orglist = ContactDao::queryAllOrgWithCount();
    m_selectOrgID = UserSettings::orgId();
    if (m_groupTableview)
        m_groupTableview->reloadData();
}

// The order of the tests decides: an id that counts as a user-made group is "用户" even if it begins
// with "virtual". Whatever matches neither test is "系统".
QString AddressBookLeftViewController::kindOf(const QString &unitId)
{
    if (SessionIds::isUserMadeGroup(unitId))
        return QStringLiteral("用户");
    if (unitId.startsWith(QLatin1String("virtual")))
        return QStringLiteral("官方");
    return QStringLiteral("系统");
}

int AddressBookLeftViewController::numberOfSectionsInTableView(TableView *)
{
    return 1;
}

int AddressBookLeftViewController::numberOfRowsInSection(TableView *, int)
{
    return int(m_orglist.size());
}

TableViewCell *AddressBookLeftViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    // Rows come from their layout each time; they are not reused.
    auto *cell = new AddressBookLeftTableViewCell;
    const Contact &unit = m_orglist.at(indexPath.row);
    const QString id = unit.mID().value_or(QString());
    const QString kind = kindOf(id);
    cell->typeLabel()->setText(kind);
    // Appended to the layout's own style so that the rest of it stays. The cell is new each time,
    // so the addition happens once per cell.
    if (kind == QStringLiteral("系统"))
        cell->typeLabel()->setStyleSheet(cell->typeLabel()->styleSheet() + QStringLiteral(" background: orange;"));
    // A unit without an id reads as an empty string and would match an empty selection; the first
    // two conditions keep such rows from being highlighted.
    const bool picked = unit.mID() && !m_selectOrgID.isEmpty() && id == m_selectOrgID;
    cell->contentView()->setStyleSheet(picked ? QStringLiteral("background: rgba(71,146,234,0.9);")
                                              : QStringLiteral("background: white;"));
    // Both values go in by one arg call, so a name that itself contains "%2" is left as it is.
    cell->nameLabel()->setText(QStringLiteral("%1（%2）").arg(unit.mNAME().value_or(QString()),
                                                           unit.otherInfo().value_or(QString())));
    return cell;
}

// The selection is stored first because the listener is given that value and the reload at the end
// uses it to move the highlight.
void AddressBookLeftViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_orglist.size())
        return;
    m_selectOrgID = m_orglist.at(indexPath.row).mID().value_or(QString());
    if (OnGroupClickListener *listener = groupdelegate())
        listener->onGroupClick(m_selectOrgID);
    closeDrawer();
    table->reloadData();
}

void AddressBookLeftViewController::activateSwitchBtn()
{
    const bool on = m_activateSwitchBtn && m_activateSwitchBtn->isOn();
    // Saved before the listener is called, so a listener that reads the setting while reloading
    // finds the new value. The unit it receives is the one already selected.
    UserSettings::setShowsInactiveUsers(on);
    if (OnGroupClickListener *listener = groupdelegate())
        listener->onGroupClick(m_selectOrgID);
    closeDrawer();
}

void AddressBookLeftViewController::closeDrawer()
{
    if (SideDrawerController *container = drawer())
        container->close();
}

void AddressBookLeftViewController::addGroupBtn()
{
    // Checked before anything is created, so nothing is left without an owner when there is no
    // navigation controller.
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    auto *pane = new AddressBookLeftViewController;
    // Both halves get the flag before the container is pushed, because the pane reads it while
    // loading its view.
    pane->setIsCreateGroup(true);
    auto *picker = new AddressBookViewController;
    picker->setIsCreateGroup(true);
    auto *container = new SideDrawerController(pane, picker);
    container->setCanMove(true);
    nav->pushViewController(container, false);
}

// The pane takes no touches while its drawer slides.
void AddressBookLeftViewController::drawerWillOpen()
{
    // The attribute covers the child widgets too. Each "will" callback sets it and the matching
    // "did" callback lifts it, so a slide that never reported its end would leave the pane without
    // touch input.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void AddressBookLeftViewController::drawerDidOpen()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}

void AddressBookLeftViewController::drawerWillClose()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void AddressBookLeftViewController::drawerDidClose()
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
}
