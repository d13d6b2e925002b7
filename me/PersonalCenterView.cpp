/*
 * Runs the user's own tab: a header with picture, name and number, a table of entries, and a
 * pop-up menu behind the title bar's button. One object is data source and delegate for both the
 * table and the menu, and each callback compares its table with the one in m_popover to know which
 * is asking. Taps lead to pushed screens, to the QR request or to a confirming alert whose tag
 * tells alertView() what was asked. The header is refreshed on loading, on each appearance and
 * when a profile change settles; the texts of the table are fixed at loading.
 */
#include "me/PersonalCenterView.h"

#include "base/BroadcastNames.h"
#include "base/NotificationCenter.h"
#include "base/Process.h"
#include "data/UserSettings.h"
#include "data/roads/SettledChanges.h"
#include "me/AboutViewController.h"
#include "me/AccountSteps.h"
#include "me/FeedbackViewController.h"
#include "me/PersonalInforViewController.h"
#include "me/SetViewController.h"
#include "me/WorkStateViewController.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NoticeOverlay.h"
#include "platform/PlainLabel.h"
#include "platform/PopoverListView.h"
#include "widgets/controls/TabbarView.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/ProfileText.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_PersonalCenterViewBody.h"

#include <QLabel>
#include <QPushButton>

namespace {
constexpr qreal kRowHeight = 55;
constexpr qreal kHeaderHeight = 26;
// Practically nothing, so the visible gap between two sections is the 26 of the next header.
constexpr qreal kFooterHeight = 0.0001;
constexpr qreal kPopRowHeight = 40;
constexpr int kTabBarHeight = TabbarView::kHeight;
}

PersonalCenterView::PersonalCenterView(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::PersonalCenterViewBody>())
{
    // The work-state screen reports its save here; the tab lives as long as the tab
    // controller, so the registration lasts as long as the tab.
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kWorkStatusChange,
                                                    [this](const Notification &n) { ChangeWorkStatus(n); });
    // A name or head image settled while the tab shows (an editor left before its answer).
    connect(&SettledChanges::instance(), &SettledChanges::profileChanged, this, [this] { refreshTableView(); });
}

// The callback registered in the constructor captures a bare this, so the registration must end
// with the object. The menu is removed with deleteLater(), which waits for the event loop;
// m_popover is a QPointer and is null if the menu has already gone, so it isn't deleted twice.
PersonalCenterView::~PersonalCenterView()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (m_popover)
        m_popover->deleteLater();
}

// m_ui exists from construction, but its widgets are made only by setupUi() in viewDidLoad().
// m_body is the sign that this has happened, so these accessors give null before loading instead
// of reading unset pointers.
QWidget *PersonalCenterView::infoview() const { return m_body ? m_ui->infoview : nullptr; }
ImageView *PersonalCenterView::imageHead() const { return m_body ? m_ui->imageHead : nullptr; }
QLabel *PersonalCenterView::username() const { return m_body ? m_ui->username : nullptr; }
QLabel *PersonalCenterView::studentnuber() const { return m_body ? m_ui->studentnuber : nullptr; }
ImageView *PersonalCenterView::qrImage() const { return m_body ? m_ui->qrImage : nullptr; }
PopoverListView *PersonalCenterView::popover() const { return m_popover; }
TableView *PersonalCenterView::tabView() const { return m_body ? m_ui->tabView : nullptr; }

void PersonalCenterView::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("我"), false);

    const int W = int(DeviceMetrics::screenSize().width());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    m_body->setGeometry(bodyFrame());
    const int bodyHeight = bodyFrame().height();
    // The layout supplies the vertical positions and the code the widths: the header and table are
    // stretched to the screen, and the QR picture is placed from the right edge, at x = 272 for a
    // width of 320.
    m_ui->infoview->setGeometry(0, m_ui->infoview->y(), W, m_ui->infoview->height());
    m_ui->qrImage->move(W - 48, m_ui->qrImage->y());
    const int tableTop = m_ui->tabView->y();
    // The tab bar lies over the bottom of every tab screen.
    m_ui->tabView->setGeometry(0, tableTop, W, bodyHeight - tableTop - kTabBarHeight);
    m_body->show();

    PlainText::apply(m_ui->username);
    PlainText::apply(m_ui->studentnuber);
    TableView *table = m_ui->tabView;
    table->setDelegate(this);
    table->setDataSource(this);
    table->setBounces(true);
    table->setBackgroundColor(QColor(240, 240, 240));

    m_ui->username->setText(nameWithType());
    m_ui->studentnuber->setText(
        QStringLiteral("学工号：%1").arg(UserSettings::realUserId()));
    m_ui->imageHead->setContentMode(ImageView::ScaleAspectFill);
    m_ui->imageHead->setCornerRadius(21);
    ImageLoader::sharedManager().setImageWithURL(m_ui->imageHead, headImageUrl(), QStringLiteral("empty_photo"));
    m_ui->qrImage->setContentMode(ImageView::ScaleAspectFit);
    m_ui->qrImage->setImage(ImageNamed::image(QStringLiteral("my_qrcode")));
    m_ui->qrImage->setCursor(Qt::PointingHandCursor);
    m_ui->infoview->setCursor(Qt::PointingHandCursor);

    auto *infoTap = new TapGestureRecognizer(m_ui->infoview);
    connect(infoTap, &GestureRecognizer::recognized, this, [this](GestureRecognizer *tap) {
        // The QR picture lies inside the header and has its own tap.
        if (m_ui->qrImage->rect().contains(tap->locationInView(m_ui->qrImage).toPoint()))
            return;
        clickpersonalinfo();
    });
    // The header's own handler returns for taps inside this picture, so such a tap fetches the
    // code without also opening personal information.
    auto *qrTap = new TapGestureRecognizer(m_ui->qrImage);
    connect(qrTap, &GestureRecognizer::recognized, this, [this] { onClickqrImage(); });

    // The positions here are a contract: didSelectRowAtIndexPath() decides by section and row
    // number, not by text. Moving or adding an entry means changing that method too.
    m_titles = {{QStringLiteral("我的工作状态")},
                {QStringLiteral("设置"), QStringLiteral("关于")},
                {QStringLiteral("注销"), QStringLiteral("退出")}};
    // Runs parallel to m_titles, section by section and row by row. The first section's name is
    // empty because cellForRowAtIndexPath() draws no icon there.
    m_titlespic = {{QString()},
                   {QStringLiteral("icon_setting.png"), QStringLiteral("icon_about.png")},
                   {QStringLiteral("icon_drop.png"), QStringLiteral("icon_exit.png")}};
    refreshTableView();
    // Comes after the titles are filled, since the row counts are taken from them; earlier the
    // table would have found no sections.
    table->reloadData();

    m_addButton = new QPushButton(titlebar());
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setGeometry(258, DeviceMetrics::isAboveSeven() ? 20 : 0, 60, 40);
    m_addButton->setIcon(ImageNamed::pixmap(QStringLiteral("addfriend_group_flag")));
    m_addButton->setIconSize(QSize(26, 26));
    m_addButton->setFlat(true);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_addButton->show();

    m_Poptitles = {QStringLiteral("添加朋友"), QStringLiteral("扫一扫"), QStringLiteral("意见反馈")};
}

// Picks up a name or picture changed on a screen that was opened from here, when the user comes
// back.
void PersonalCenterView::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    refreshTableView();
}

QString PersonalCenterView::nameWithType()
{
    return QStringLiteral("%1(%2)").arg(UserSettings::userName(), ProfileText::userType());
}

void PersonalCenterView::refreshTableView()
{
    // The settled-change signal is connected in the constructor and can arrive before
    // viewDidLoad() has made the header. Returning loses nothing, as loading reads the settings
    // itself.
    if (!m_body)
        return;
    m_ui->username->setText(nameWithType());
    ImageLoader::sharedManager().setImageWithURL(m_ui->imageHead, headImageUrl(), QStringLiteral("empty_photo"));
}

// The notification's object is the text to show; one without a value is passed over in silence.
void PersonalCenterView::ChangeWorkStatus(const Notification &notification)
{
    if (notification.object.isValid() && !notification.object.isNull())
        showAlertHUD(notification.object.toString());
}

void PersonalCenterView::clickpersonalinfo()
{
    Routes::push(new PersonalInforViewController);
}

// The picture's address is looked up in the same way for judging the reply and for using it. If
// the key is missing, the lookup ends in an empty text, so the reply counts as failed and the
// notice appears instead of an empty viewer. The callbacks take copies of pictureOf because it is
// a local.
void PersonalCenterView::onClickqrImage()
{
    const auto pictureOf = [](const QVariant &data) { return data.toMap().value(QStringLiteral("qrCodeSrc")).toString(); };
    ScreenRequest(this, QStringLiteral("getUserQrCode"))
        .busy(this)
        // A reply that names no picture has nothing to show either.
        .succeedsWhen([pictureOf](const QVariant &data) { return !pictureOf(data).isEmpty(); })
        .failureNotice(QStringLiteral("获取个人二维码失败！"))
        .done([this, pictureOf](const QVariant &data) { setQrCode(pictureOf(data)); })
        .send();
}

void PersonalCenterView::setQrCode(const QString &url)
{
    // The router may return no viewer, and then nothing is presented.
    if (ViewController *qr = Routes::qrViewer(url))
        presentViewController(qr, true);
}

// Makes a new menu on each press, after dismissing one that is still there, so m_popover refers to
// the latest.
void PersonalCenterView::showRightBtnView()
{
    if (m_popover)
        m_popover->dismiss();
    const int w = width() - 162;
    const int h = 120;
    // The rectangle is worked out from its centre at (240, 130). With a width of 320, w is 158, so
    // it runs from x = 161 to 319 and from y = 70 to 190; the height of 120 holds three rows of
    // 40. m_popover must be set before the table gets its data source, as the callbacks recognise
    // the menu by it.
    m_popover = new PopoverListView(QRect(240 - w / 2, 130 - h / 2, w, h));
    m_popover->tableView()->setDelegate(this);
    m_popover->tableView()->setDataSource(this);
    m_popover->tableView()->setBounces(true);
    m_popover->show(this);
}

void PersonalCenterView::showAlertHUD(const QString &text)
{
    NoticeOverlay::Options options;
    options.width = 150;
    options.duration = 1.0;
    options.fadeSeconds = 0.5;
    // Above the tab bar, which covers the bottom of the tab.
    options.within = QRectF(0, 0, width(), height() - kTabBarHeight - 4);
    // For a tab 568 high the centre is at 284 + 210 = 494. The area above also keeps 4 clear of
    // the tab bar.
    const QPointF centre(width() / 2.0, height() / 2.0 + 210);
    NoticeOverlay::show(this, text, centre, options);
}

// The null test has to come first in this and the other table callbacks, because m_popover is
// empty until the menu is first opened and again once it has been destroyed.
int PersonalCenterView::numberOfSectionsInTableView(TableView *table)
{
    if (m_popover && table == m_popover->tableView())
        return 1;
    return m_titles.size();
}

int PersonalCenterView::numberOfRowsInSection(TableView *table, int section)
{
    if (m_popover && table == m_popover->tableView())
        return m_Poptitles.size();
    // value() returns an empty list for a section out of range, which gives no rows rather than a
    // failed access.
    return m_titles.value(section).size();
}

// The menu gets a plain cell that uses its built-in label; the entry table gets a cell with its
// own label and, outside the first section, an icon.
TableViewCell *PersonalCenterView::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (m_popover && table == m_popover->tableView()) {
        auto *cell = new TableViewCell(QStringLiteral("cell"));
        cell->textLabel()->setText(m_Poptitles.value(indexPath.row));
        cell->textLabel()->setStyleSheet(
            QStringLiteral("color: rgb(85,85,85); font-size: 14px; background: transparent;"));
        return cell;
    }
    // Five rows: built anew each time, nothing reused.
    auto *cell = new PersonalCenterTableViewCell(QStringLiteral("PersonalCenterTableViewCell"));
    auto *label = new QLabel(m_titles.value(indexPath.section).value(indexPath.row), cell);
    QFont font = label->font();
    font.setPixelSize(14);
    label->setFont(font);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: rgb(51,51,51); background: transparent;"));
    // Without an icon the text starts at 15. With one, the icon fills 15 to 35 and the text starts
    // at 48. Both are 20 high at y = 18, about the middle of a 55-high row.
    if (indexPath.section == 0) {
        label->setGeometry(15, 18, 100, 20);
    } else {
        auto *icon = new ImageView(cell);
        icon->setGeometry(15, 18, 20, 20);
        icon->setContentMode(ImageView::ScaleAspectFit);
        icon->setImage(ImageNamed::image(m_titlespic.value(indexPath.section).value(indexPath.row)));
        label->setGeometry(48, 18, 100, 20);
    }
    return cell;
}

qreal PersonalCenterView::heightForRowAtIndexPath(TableView *table, const IndexPath &)
{
    if (m_popover && table == m_popover->tableView())
        return kPopRowHeight;
    return kRowHeight;
}

qreal PersonalCenterView::heightForHeaderInSection(TableView *table, int)
{
    if (m_popover && table == m_popover->tableView())
        return 0;
    return kHeaderHeight;
}

qreal PersonalCenterView::heightForFooterInSection(TableView *table, int)
{
    if (m_popover && table == m_popover->tableView())
        return 0;
    return kFooterHeight;
}

void PersonalCenterView::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (m_popover && table == m_popover->tableView()) {
        // The menu closes before a screen is pushed, so it isn't still open when the user returns.
        // From here on only indexPath is used, not the table of the menu being closed.
        m_popover->dismiss();
        if (indexPath.section != 0)
            return;
        // The row numbers follow the order of m_Poptitles: add a friend, scan, feedback.
        switch (indexPath.row) {
        case 0:
            Routes::push(Routes::addFriend());
            break;
        case 1:
            Routes::push(Routes::scan());
            break;
        case 2:
            Routes::push(new FeedbackViewController);
            break;
        default:
            break;
        }
        return;
    }
    // Clears the highlight, so the row doesn't look selected when the user comes back or cancels
    // the alert.
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.section == 0) {
        if (indexPath.row == 0)
            Routes::push(new WorkStateViewController);
        return;
    }
    if (indexPath.section == 1) {
        if (indexPath.row == 0)
            Routes::push(new SetViewController);
        else
            Routes::push(new AboutViewController);
        return;
    }
    // The first two sections have returned by now, so this is the third: row 0 signs out and row 1
    // leaves the program.
    const bool signOut = indexPath.row == 0;
    // The answer comes later, when the tab may be gone; the QPointer then is null and the answer
    // is dropped.
    auto *alert = new AlertView(QStringLiteral("提示"),
                                signOut ? QStringLiteral("您确定退出当前登录账号?") : QStringLiteral("您确定要退出吗？"),
                                QStringLiteral("取消"), {QStringLiteral("确定")},
                                [self = QPointer<PersonalCenterView>(this)](ChoiceDialog *d, int i) {
                                    if (self)
                                        self->alertView(d, i);
                                });
    alert->setTag(signOut ? kSignOutAlertTag : kExitAlertTag);
    alert->show(this);
}

// Index 1 is the confirming button, so cancelling ends here. The two questions share this handler,
// and only the tag set before showing tells them apart.
void PersonalCenterView::alertView(ChoiceDialog *alert, int buttonIndex)
{
    if (buttonIndex != 1)
        return;
    if (alert->tag() == kExitAlertTag) {
        Process::exit(1);
        return;
    }
    if (alert->tag() == kSignOutAlertTag)
        signOut();
}

void PersonalCenterView::signOut()
{
    AccountSteps::signOut(this);
}
