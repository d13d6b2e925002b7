/*
 * Shows four settings rows in three sections and acts on a tap by its section and row: two rows
 * push a screen, one opens an action sheet and one hands the directory reload to AccountSteps. The
 * sheet reports a button index to actionSheet, which deletes messages older than a computed day,
 * all messages with their sessions, or the cached images. Deleting messages also raises the
 * TabRefresh flag, and each clearing ends in a notice. Titles, icons and tap handling are tied
 * together by position alone.
 */
#include "me/SetViewController.h"

#include "base/Clock.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/TabRefresh.h"
#include "me/AccountSteps.h"
#include "me/FriendSetViewController.h"
#include "me/MessageRemindViewController.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/LayoutConstraint.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/Routes.h"

#include <QLabel>

namespace {
constexpr qreal kRowHeight = 50;
// Practically nothing, so the footers make the gaps: the whole table is 4 × 50 + 3 × 26 = 278
// high.
constexpr qreal kHeaderHeight = 0.0001;
constexpr qreal kFooterHeight = 26;
// Seven days, as the week of the clearing counts them.
constexpr qint64 kWeekSeconds = 604800;
// The same colour is written out again in the style sheet in viewDidLoad; change both, or the
// table will stand out from the screen behind it.
const QColor kBackground(236, 235, 243);
}

SetViewController::SetViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void SetViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("设置"), true);
    // Must keep the shape of m_titles: the icon at section 0, row 1 belongs to the title at
    // section 0, row 1. didSelectRowAtIndexPath uses the same positions, so moving a row means
    // changing all three.
    m_titlespic = {{QStringLiteral("set_friend.png"), QStringLiteral("set_clear.png")},
                   {QStringLiteral("set_alarm.png")},
                   {QStringLiteral("set_txl.png")}};
    m_titles = {{QStringLiteral("好友设置"), QStringLiteral("清除消息记录")},
                {QStringLiteral("消息提醒")},
                {QStringLiteral("同步通讯录")}};
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    m_setTableview = new TableView(this);
    m_setTableview->setGeometry(0, DeviceMetrics::topBarHeight(), W, H - 64);
    m_setTableview->setDelegate(this);
    m_setTableview->setDataSource(this);
    m_setTableview->setBounces(false);
    m_setTableview->setBackgroundColor(kBackground);
    m_setTableview->show();
    setStyleSheet(QStringLiteral("SetViewController { background: rgb(236,235,243); }"));
    m_setTableview->reloadData();
}

int SetViewController::numberOfSectionsInTableView(TableView *)
{
    return m_titles.size();
}

int SetViewController::numberOfRowsInSection(TableView *, int section)
{
    return m_titles.value(section).size();
}

TableViewCell *SetViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    PersonalCenterTableViewCell *cell = PersonalCenterTableViewCell::fromLayout();
    cell->labelconstraint()->setConstant(36.0);
    QFont font = cell->titleLabel()->font();
    font.setPixelSize(15);
    cell->titleLabel()->setFont(font);
    cell->titleLabel()->setText(m_titles.value(indexPath.section).value(indexPath.row));
    auto *icon = new ImageView(cell);
    // The icon covers x 15 to 39 and y 12 to 36 of the 50-high row.
    icon->setGeometry(15, 12, 24, 24);
    icon->setContentMode(ImageView::ScaleAspectFit);
    // An index missing from the icon list gives an empty name here and does not read out of range.
    icon->setImage(ImageNamed::image(m_titlespic.value(indexPath.section).value(indexPath.row)));
    return cell;
}

qreal SetViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

qreal SetViewController::heightForHeaderInSection(TableView *, int)
{
    return kHeaderHeight;
}

qreal SetViewController::heightForFooterInSection(TableView *, int)
{
    return kFooterHeight;
}

void SetViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Done before the branch, so the row is not left highlighted behind a pushed screen or the
    // sheet.
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0 && indexPath.row == 0)
        Routes::push(new FriendSetViewController);
    else if (indexPath.section == 0 && indexPath.row == 1)
        showClearingSheet();
    else if (indexPath.section == 1 && indexPath.row == 0)
        Routes::push(new MessageRemindViewController);
    else if (indexPath.section == 2 && indexPath.row == 0)
        refreshAdBookForced();
}

void SetViewController::showClearingSheet()
{
    // The sheet's answer can come after this screen has been deleted; the guarded pointer is null
    // by then and the answer is dropped.
    QPointer<SetViewController> self(this);
    // actionSheet relies on this order of choices: week is 0, month 1, everything 2 and images 3.
    // A choice inserted among them shifts the later numbers, and a tap would then delete something
    // else.
    auto *sheet = new ActionSheet(QStringLiteral("将清空所有系统和个人的消息记录"), QStringLiteral("取消"),
                                  QStringLiteral("清除一周前的消息"),
                                  {QStringLiteral("清除一月前的消息"), QStringLiteral("清空消息记录"),
                                   QStringLiteral("清除本地图片缓存")},
                                  [self](ChoiceDialog *d, int i) {
                                      if (self)
                                          self->actionSheet(d, i);
                                  });
    sheet->setTag(kClearSheetTag);
    sheet->show(this);
}

QString SetViewController::weekDayText(const QDateTime &now)
{
    // Counts back 7 × 86400 seconds and keeps the day alone: the 15th at 10:00 gives the 8th.
    return now.addSecs(-kWeekSeconds).toString(QStringLiteral("yyyy-MM-dd"));
}

QString SetViewController::monthDayText(const QDateTime &now)
{
    // Steps back a calendar month, not 30 days. A day the earlier month lacks becomes its last
    // one, so 31 March gives 28 or 29 February.
    return now.date().addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

void SetViewController::actionSheet(ChoiceDialog *, int buttonIndex)
{
    const QDateTime now = Clock::now();
    switch (buttonIndex) {
    case 0:
    // Week and month share this body; they differ in the cut-off day passed to the store and in
    // the wording of the notice.
    case 1: {
        const bool week = buttonIndex == 0;
        const bool ok = MessageDao::deleteMessageByTime(week ? weekDayText(now) : monthDayText(now));
        // Raised whether or not the deletion succeeded.
        TabRefresh::setNeeded(true);
        // The notice says what the store did, not what was asked of it.
        if (week)
            showAlertHUD(ok ? QStringLiteral("清除一周前消息成功！") : QStringLiteral("清除一周前消息失败！"));
        else
            showAlertHUD(ok ? QStringLiteral("清除一月前消息成功！") : QStringLiteral("清除一月前消息失败！"));
        break;
    }
    case 2: {
        // Both results are taken before they are combined. With the calls written directly into
        // the && below, a failure to delete the sessions would skip deleting the messages.
        const bool sessions = MessageSessionDao::deleteMessageSessionAll();
        const bool messages = MessageDao::deleteMessageAll();
        TabRefresh::setNeeded(true);
        showAlertHUD(sessions && messages ? QStringLiteral("清除所有消息成功！") : QStringLiteral("清除所有消息失败！"));
        break;
    }
    case 3:
        // Both levels are cleared, since a picture left in memory could still be shown from there
        // after its file has gone.
        ImageLoader::sharedManager().clearDisk();
        ImageLoader::sharedManager().clearMemory();
        showAlertHUD(QStringLiteral("清除图片缓存成功！"));
        break;
    // An index outside 0 to 3 deletes nothing and shows no notice.
    default:
        break;
    }
}

void SetViewController::refreshAdBookForced()
{
    // The reload itself belongs to AccountSteps; this wrapper adds the screen it is started from,
    // so changes to its steps are made there.
    AccountSteps::refreshAdBookForced(this);
}
