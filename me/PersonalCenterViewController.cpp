/*
 * Shows the user's picture, name and study details in a scroll view, with a three-entry table
 * below them and fixed sign-out and exit buttons. viewDidLoad() builds it all once, each position
 * following from the item above it, and the texts are not read again here afterwards. The
 * drop-down menu is built there too, and m_ispulldown records whether it is open. Sign-out and
 * exit go through confirm(), whose alert tag lets alertView() choose the action.
 */
#include "me/PersonalCenterViewController.h"

#include "base/Process.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "me/AccountSteps.h"
#include "me/PersonalInforViewController.h"
#include "me/SetViewController.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/ScrollView.h"
#include "platform/ViewTags.h"
#include "widgets/controls/PersonalCenterTableViewCell.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/TakePhotoController.h"

#include <QPushButton>

namespace {
constexpr qreal kSectionGap = 5.0;
constexpr int kHeadSide = 60;
constexpr int kLabelWidth = 200;
constexpr int kLabelHeight = 20;
// Three sections with a header and footer of 5 each take 30, which leaves 135, or 45 for each of
// the three rows. Another entry needs a larger height here.
constexpr int kTableHeight = 165;
constexpr int kButtonHeight = 35;
const QColor kDetailColour(255, 135, 30);
}

PersonalCenterViewController::PersonalCenterViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

TakePhotoController *PersonalCenterViewController::takephoto() const { return m_takephoto; }

QString PersonalCenterViewController::nameWithType()
{
    // Unlike the me tab, a missing type shows as nothing at all.
    QString shown;
    // The test comes first because isStaff() alone picks one of two words and can't express a
    // missing type. The brackets remain, so the line then reads "name()".
    if (UserSettings::storedText(SettingsKeys::kUserType))
        shown = UserSettings::isStaff() ? QStringLiteral("教职工") : QStringLiteral("学生");
    return QStringLiteral("%1(%2)").arg(UserSettings::userName(), shown);
}

void PersonalCenterViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("PersonalCenterViewController { background: white; }"));
    setAttribute(Qt::WA_StyledBackground, true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());

    // The add menu is made once and only shown and hidden.
    m_addbuttonview = new AddButtonPullDownView(QRect(0, 0, W, H - 64), this);
    m_addbuttonview->setDelegate(this);
    m_addbuttonview->hide();
    connect(m_addbuttonview, &AddButtonPullDownView::touchUpInside, this, [this] { addbuttonviewbtn(); });

    m_scrollView = new ScrollView(this);
    m_scrollView->setGeometry(0, DeviceMetrics::topBarHeight(), W, H - 49 - 50);
    m_scrollView->show();

    addTitleBarWithBackBtn(QStringLiteral("我"), true);

    m_addButton = new QPushButton(titlebar());
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setGeometry(270, DeviceMetrics::isAboveSeven() ? 25 : 5, 40, 30);
    // The picture inside insets of 5 above and below and 10 on either side.
    m_addButton->setIcon(ImageNamed::pixmap(QStringLiteral("addfriend_group_flag")));
    m_addButton->setIconSize(QSize(20, 20));
    m_addButton->setFlat(true);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    connect(m_addButton, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_addButton->show();

    QWidget *content = m_scrollView->contentView();
    m_headImageBtn = new QPushButton(content);
    m_headImageBtn->setObjectName(QStringLiteral("headImageBtn"));
    m_headImageBtn->setGeometry(25, 18, kHeadSide, kHeadSide);
    m_headImageBtn->setFlat(true);
    m_headImageBtn->setCursor(Qt::PointingHandCursor);
    m_headImageBtn->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; }"));
    m_headImageBtn->show();
    connect(m_headImageBtn, &QPushButton::clicked, this, [this] { changeHeadImage(); });
    m_headImage = new ImageView(m_headImageBtn);
    m_headImage->setGeometry(0, 0, kHeadSide, kHeadSide);
    m_headImage->setContentMode(ImageView::ScaleAspectFill);
    m_headImage->setCornerRadius(8);
    // The picture covers the whole button, so without this it would take the clicks meant for
    // changeHeadImage().
    m_headImage->setAttribute(Qt::WA_TransparentForMouseEvents);
    ImageLoader::sharedManager().setImageWithURL(m_headImage, headImageUrl(), QStringLiteral("empty_photo"));
    m_headImage->show();

    // The head spans x = 25 to 85, so the texts start at 95, a gap of 10.
    const int labelX = m_headImageBtn->x() + 70;
    m_nameLabel = new PlainLabel(nameWithType(), content);
    m_nameLabel->setGeometry(labelX, 10, kLabelWidth, kLabelHeight);
    m_nameLabel->show();
    QFont detailFont = font();
    detailFont.setPixelSize(13);
    detailFont.setBold(true);
    // The order counts twice: it is the order on screen, and at(0), at(1) and at(2) below assign
    // the labels to their members by it.
    const QStringList details = {SettingsKeys::kDept, SettingsKeys::kProfessionName, SettingsKeys::kClassName};
    QLabel *above = m_nameLabel;
    QList<QLabel *> detailLabels;
    for (const QString &key : details) {
        auto *label = new PlainLabel(UserSettings::text(key), content);
        // Each label sits 20 below the one before: the name at 10, then 30, 50 and 70. The table
        // follows at 90.
        label->setGeometry(labelX, above->y() + 20, kLabelWidth, kLabelHeight);
        label->setFont(detailFont);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kDetailColour.name()));
        label->show();
        detailLabels.append(label);
        above = label;
    }
    m_collegeDetailLabel = detailLabels.at(0);
    m_majorDetailLabel = detailLabels.at(1);
    m_classDetailLabel = detailLabels.at(2);

    // One row to a section, so the section number alone identifies an entry; the switch in
    // didSelectRowAtIndexPath() relies on this order.
    m_titles = {{QStringLiteral("个人信息")}, {QStringLiteral("同步通讯录")}, {QStringLiteral("设置")}};
    m_setTableview = new TableView(content);
    m_setTableview->setGeometry(0, m_classDetailLabel->y() + 20, W, kTableHeight);
    m_setTableview->setDelegate(this);
    m_setTableview->setDataSource(this);
    m_setTableview->setBounces(false);
    m_setTableview->setBackgroundColor(Qt::white);
    m_setTableview->reloadData();
    m_setTableview->show();

    // The buttons are children of the screen, not of the scrolled content, so they stay in place
    // while the content moves. Being made after the scroll view, they lie above it.
    const auto addButton = [this, W](const QString &title, int y) {
        auto *button = new PictureButton(this);
        button->setText(title);
        button->setBackgroundImageNamed(QStringLiteral("blue_btn_normal.png"), 20, 20);
        button->setGeometry(10, y, W - 20, kButtonHeight);
        button->show();
        return button;
    };
    // Counted from the bottom: on a screen 568 high this button covers 413 to 448 and the next 458
    // to 493, 10 apart.
    m_cancellationButton = addButton(QStringLiteral("注销"), H - 155);
    connect(m_cancellationButton, &QAbstractButton::clicked, this, [this] { cancellation(); });
    m_exitButton = addButton(QStringLiteral("退出"), H - 110);
    connect(m_exitButton, &QAbstractButton::clicked, this, [this] { exitBtn(); });

    m_scrollView->setBounces(false);
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    // The table's end plus a margin of 10: 90 + 165 + 10 = 265.
    m_scrollView->setContentSize(QSizeF(W, m_setTableview->y() + m_setTableview->height() + 10));
}

// A new picker replaces the one from an earlier press, which goes by deleteLater() so that it
// isn't destroyed in the middle of its own event. The callback may come after this screen has
// gone, so it goes through a QPointer; it only swaps the picture shown here.
void PersonalCenterViewController::changeHeadImage()
{
    if (m_takephoto)
        m_takephoto->deleteLater();
    QPointer<PersonalCenterViewController> self(this);
    m_takephoto = AccountSteps::pickHeadImage(this, [self](const QImage &picture) {
        if (self)
            self->m_headImage->setImage(picture);
    });
}

void PersonalCenterViewController::refreshAdBookForced()
{
    AccountSteps::refreshAdBookForced(this);
}

// Asks before an action that ends the session or the program. The tag travels with the alert and
// is the only record of the question; the QPointer drops an answer that comes after the screen has
// gone.
void PersonalCenterViewController::confirm(const QString &message, int tag)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("取消"), {QStringLiteral("确定")},
                                [self = QPointer<PersonalCenterViewController>(this)](ChoiceDialog *d, int i) {
                                    if (self)
                                        self->alertView(d, i);
                                });
    alert->setTag(tag);
    alert->show(this);
}

void PersonalCenterViewController::cancellation()
{
    confirm(QStringLiteral("您确定退出当前登录账号?"), kSignOutAlertTag);
}

void PersonalCenterViewController::exitBtn()
{
    confirm(QStringLiteral("您确定要退出吗？"), kExitAlertTag);
}

void PersonalCenterViewController::alertView(ChoiceDialog *alert, int buttonIndex)
{
    // Only index 1, the confirming button, goes further.
    if (buttonIndex != 1)
        return;
    if (alert->tag() == kExitAlertTag)
        Process::exit(1);
    else if (alert->tag() == kSignOutAlertTag)
        AccountSteps::signOut(this);
}

// Flag and visibility change together here. showRightBtnView() looks at the flag alone, so hiding
// the menu in another way would make the next press appear to do nothing.
void PersonalCenterViewController::closeAddMenu()
{
    m_ispulldown = false;
    m_addbuttonview->hide();
}

// The button works as a toggle: a press while the menu is open closes it.
void PersonalCenterViewController::showRightBtnView()
{
    if (m_ispulldown) {
        closeAddMenu();
        return;
    }
    m_ispulldown = true;
    m_addbuttonview->show();
    // The menu was made before the scroll view and the title bar, and later siblings are stacked
    // above earlier ones; without raising it would open underneath them.
    m_addbuttonview->raise();
}

// A tap on the menu view itself closes it without opening a screen.
void PersonalCenterViewController::addbuttonviewbtn()
{
    closeAddMenu();
}

// A null button gets tag -1 rather than being read. If no screen belongs to the tag, the menu
// stays open; otherwise it closes before the push, so it isn't found open on return.
void PersonalCenterViewController::chooseBtn(QAbstractButton *button)
{
    const int tag = button ? ViewTags::tag(button) : -1;
    ViewController *screen = AddButtonPullDownView::screenForEntry(tag);
    if (!screen)
        return;
    closeAddMenu();
    Routes::push(screen);
}

int PersonalCenterViewController::numberOfSectionsInTableView(TableView *)
{
    return m_titles.size();
}

int PersonalCenterViewController::numberOfRowsInSection(TableView *, int section)
{
    return m_titles.value(section).size();
}

TableViewCell *PersonalCenterViewController::cellForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    PersonalCenterTableViewCell *cell = PersonalCenterTableViewCell::fromLayout();
    auto *arrow = new ImageView(ImageNamed::image(QStringLiteral("select_right.png")), cell);
    // With a width of 20, the arrow ends 20 short of the right edge of the screen.
    arrow->setGeometry(int(DeviceMetrics::screenSize().width()) - 40, 12, 20, 20);
    arrow->setContentMode(ImageView::ScaleAspectFit);
    cell->titleLabel()->setText(m_titles.value(indexPath.section).value(indexPath.row));
    return cell;
}

// With the footer's 5, this puts 10 between the rows of neighbouring sections.
qreal PersonalCenterViewController::heightForHeaderInSection(TableView *, int)
{
    return kSectionGap;
}

qreal PersonalCenterViewController::heightForFooterInSection(TableView *, int)
{
    return kSectionGap;
}

void PersonalCenterViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, true);
    if (indexPath.row != 0)
        return;
    switch (indexPath.section) {
    case 0:
        Routes::push(new PersonalInforViewController);
        break;
    // The address book is refreshed from here; unlike the other two entries, this one pushes no
    // screen in this method.
    case 1:
        refreshAdBookForced();
        break;
    case 2:
        Routes::push(new SetViewController);
        break;
    default:
        break;
    }
}
