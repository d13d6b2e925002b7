/*
 * Shows one group with its QR code and lets the user rename it, mute it, add or view members, and
 * dissolve or leave it. viewDidLoad reads the stored contact, which may be missing, and lays the
 * page out from top to bottom; being the creator or not decides which of two buttons on the same
 * spot is visible. Requests run through ScreenRequest and GroupSteps, and their callbacks update
 * the labels or m_contact. Changes from elsewhere come in through followChanges and the contact
 * notification, which can rename the group on screen or close it. The group id must be set before
 * the view loads.
 */
#include "groups/GroupDetailController.h"

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/UserSettings.h"
#include "data/roads/GroupRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/SessionIds.h"
#include "groups/GroupPeopleInfoController.h"
#include "groups/GroupSteps.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/ScrollView.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
using BroadcastNames::kContactChange;

// The words of dissolving and leaving.
struct Leaving
{
    QString question;
    GroupSteps::Words words;
};

// confirmLeaving takes the question and leaveGroup the words, both with the same flag. The words
// go by position: the action, its success text, its failure text. Swapped strings would still
// compile.
Leaving leavingOf(bool dissolve)
{
    if (dissolve)
        return {QStringLiteral("您确定解散当前群吗？"),
                {QStringLiteral("解散群组"), QStringLiteral("解散群组成功！"), QStringLiteral("解散群组失败!")}};
    return {QStringLiteral("您确定退出当前群吗？"),
            {QStringLiteral("退出群组"), QStringLiteral("退出群组成功！"), QStringLiteral("退出群组失败!")}};
}

// The parent passed in owns the button, as in the two helpers below, so callers do not delete it.
// Geometry and signals are left to them.
PictureButton *blueButton(const QString &title, QWidget *parent)
{
    auto *button = new PictureButton(parent);
    button->setText(title);
    button->setBackgroundImageNamed(QStringLiteral("blue_btn_normal.png"), 20, 20);
    button->setHighlightedBackgroundImageNamed(QStringLiteral("blue_btn_press.png"), 20, 20);
    return button;
}

QPushButton *plainButton(const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(title, parent);
    button->setStyleSheet(QStringLiteral(
        "QPushButton { background: white; color: rgb(60,60,60); border: 1px solid rgb(210,210,210);"
        " border-radius: 4px; font-size: 15px; text-align: left; padding-left: 12px; }"
        " QPushButton:pressed { background: rgb(235,235,235); }"));
    return button;
}

PlainLabel *label(const QString &text, const QString &style, QWidget *parent)
{
    auto *l = new PlainLabel(parent);
    l->setText(text);
    l->setStyleSheet(style);
    return l;
}
} // namespace

GroupDetailController::GroupDetailController(QWidget *parent)
    : BaseViewController(parent)
{
    // Registered before the view exists, so contactMessage and showName must cope with labels that
    // have not been made yet.
    NotificationCenter::defaultCenter().addObserver(this, kContactChange,
                                                    [this](const Notification &n) { contactMessage(n); });
}

GroupDetailController::~GroupDetailController()
{
    // The lambda captures this and must not be called once the screen is destroyed.
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString GroupDetailController::creatorOf(const Contact &group)
{
    // The directory loader keeps CREATE_USER in a column of its own; a row stored
    // another way may still carry it among its other fields.
    const QString column = group.mCREATE_USER().value_or(QString());
    // An empty column counts as missing, just like a null one, and leads to the fallback.
    if (!column.isEmpty())
        return column;
    // With no value here either, the result is an empty string, which viewDidLoad treats as an
    // unknown creator.
    return DateBaseHelper::textOf(group.getValue(QStringLiteral("CREATE_USER"))).value_or(QString());
}

void GroupDetailController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GroupDetailController { background: rgb(240,240,240); }"));

    m_contact = ContactDao::getContactById(m_groupid);
    m_createUser = m_contact ? creatorOf(*m_contact) : QString();
    // Without a stored row the name is looked up by id alone. The title bar and the label on the
    // page start with the same text.
    const QString name = m_contact ? GroupSteps::nameOf(*m_contact) : GroupSteps::nameOf(m_groupid);
    addTitleBarWithBackBtn(name, true);

    const int W = int(DeviceMetrics::screenSize().width());
    m_page = new ScrollView(this);
    m_page->setGeometry(bodyFrame());
    m_page->setBounces(false);
    m_page->setShowsVerticalScrollIndicator(false);
    m_page->setShowsHorizontalScrollIndicator(false);
    // The parts below are children of the content view and not of m_page, so that they scroll
    // together.
    QWidget *content = m_page->contentView();

    auto *picture = new ImageView(content);
    picture->setGeometry(20, 20, 60, 60);
    // The bundled group picture; the group's own head image is not loaded on this page.
    picture->setImage(ImageNamed::image(QStringLiteral("group"), QSize(60, 60)));
    picture->setCornerRadius(8);

    m_nameLabel = label(name, QStringLiteral("font-size: 17px; font-weight: bold; color: rgb(40,40,40);"), content);
    // 95 + (W - 115) ends 20 short of the right edge; with W = 320 the label spans 95 to 300.
    m_nameLabel->setGeometry(95, 24, W - 115, 26);
    m_creatorLabel = label(QString(), QStringLiteral("font-size: 13px; color: rgb(120,120,120);"), content);
    m_creatorLabel->setGeometry(95, 54, W - 115, 20);

    // Top of the next row, moved on by each row's height plus a gap. The tops are 100 for the
    // name, 155 and 205 for the member buttons, 255 for the mute row, 315 for the QR code, 481 for
    // its caption and 517 for the last button.
    int y = 100;
    m_setGroupName = new QLineEdit(content);
    m_setGroupName->setObjectName(QStringLiteral("setGroupName"));
    ViewTags::setTag(m_setGroupName, kSetGroupNameTag);
    m_setGroupName->setPlaceholderText(QStringLiteral("修改群组名称"));
    m_setGroupName->setStyleSheet(QStringLiteral(
        "QLineEdit { background: white; border: 1px solid rgb(210,210,210); border-radius: 4px;"
        " padding: 0 8px; font-size: 15px; }"));
    // Leaves a gap of 10 before the button: with W = 320 the field spans 20 to 210 and the button
    // 220 to 300.
    m_setGroupName->setGeometry(20, y, W - 130, 40);
    // Return only ends the editing; the rename is sent by the button.
    connect(m_setGroupName, &QLineEdit::returnPressed, m_setGroupName, &QWidget::clearFocus);
    m_renameButton = blueButton(QStringLiteral("修改名称"), content);
    m_renameButton->setGeometry(W - 100, y, 80, 40);
    connect(m_renameButton, &QAbstractButton::clicked, this, [this] { modifyGroupName(); });

    y += 55;
    m_addButton = plainButton(QStringLiteral("添加群成员"), content);
    m_addButton->setGeometry(20, y, W - 40, 40);
    connect(m_addButton, &QPushButton::clicked, this, [this] { addGroupManBtn(); });
    y += 50;
    m_lookButton = plainButton(QStringLiteral("查看群成员"), content);
    m_lookButton->setGeometry(20, y, W - 40, 40);
    connect(m_lookButton, &QPushButton::clicked, this, [this] { lookGroupManBtn(); });

    y += 50;
    auto *muteRow = new QWidget(content);
    muteRow->setObjectName(QStringLiteral("muteRow"));
    muteRow->setStyleSheet(QStringLiteral(
        "#muteRow { background: white; border: 1px solid rgb(210,210,210); border-radius: 4px; }"));
    muteRow->setGeometry(20, y, W - 40, 40);
    auto *muteLabel = label(QStringLiteral("屏蔽消息提示"),
                            QStringLiteral("font-size: 15px; color: rgb(60,60,60); background: transparent;"), muteRow);
    muteLabel->setGeometry(12, 0, W - 130, 40);
    m_switch = new Switch(muteRow);
    // Measured within muteRow, which is W - 40 wide: the switch ends 6 before the row's right edge
    // and is centred in its height of 40.
    m_switch->setGeometry(W - 40 - Switch::kWidth - 6, (40 - Switch::kHeight) / 2, Switch::kWidth, Switch::kHeight);
    // A change of the switch out (from another screen, or being found out) shows as asked.
    m_switch->setOn(m_contact && GroupSteps::mutedShown(*m_contact));
    // Usable only for a stored group whose id passes isUserMadeGroup; with no stored row the
    // switch is off and disabled.
    m_switch->setEnabled(m_contact && SessionIds::isUserMadeGroup(m_contact->mID().value_or(QString())));
    // Connected after setOn, so that showing the initial state cannot reach switchAction and be
    // submitted as a change.
    connect(m_switch, &Switch::valueChanged, this, [this](bool) { switchAction(); });
    // The switch and the name as another screen (or this one opened again) left them, or
    // as the finding of a change whose answer was lost found them.
    GroupSteps::followChanges(this, m_groupid, m_switch, [this](const Contact &stored) {
        // Keeps the stored row current, as the next use of the switch and the member picker both
        // start from m_contact.
        m_contact = stored;
        showName(GroupSteps::nameOf(stored));
    });

    y += 60;
    const int qrSide = 160;
    m_qrCodeImage = new ImageView(content);
    m_qrCodeImage->setGeometry((W - qrSide) / 2, y, qrSide, qrSide);
    m_qrCodeImage->setContentMode(ImageView::ScaleAspectFit);
    y += qrSide + 6;
    auto *caption = label(QStringLiteral("扫描二维码，直接加入该群组！"),
                          QStringLiteral("font-size: 13px; color: rgb(120,120,120);"), content);
    caption->setAlignment(Qt::AlignCenter);
    caption->setGeometry(20, y, W - 40, 20);

    y += 36;
    m_dropButton = blueButton(QStringLiteral("解散群组"), content);
    m_dropButton->setGeometry(20, y, W - 40, 40);
    connect(m_dropButton, &QAbstractButton::clicked, this, [this] { dropButton(); });
    m_exitButton = blueButton(QStringLiteral("退出群组"), content);
    // Same place as the dissolve button; the visibility set further down leaves just one of the
    // two showing.
    m_exitButton->setGeometry(20, y, W - 40, 40);
    connect(m_exitButton, &QAbstractButton::clicked, this, [this] { exitButton(); });
    // Button height plus a margin of 20 below it: 517 + 40 + 20 gives a content height of 577,
    // which scrolls when the body is lower.
    m_page->setContentSize(QSizeF(W, y + 40 + 20));

    // The creator may dissolve the group; anybody else may leave it.
    m_isCreator = !m_createUser.isEmpty() && DataEngine::getInstance()->userId() == m_createUser;
    QString creatorName;
    // The user's own name comes from the settings, another creator's from the directory. If the
    // creator is unknown or not stored, the label shows its caption alone.
    if (m_isCreator) {
        creatorName = UserSettings::userName();
    } else if (!m_createUser.isEmpty()) {
        if (const std::optional<Contact> creator = ContactDao::getContactById(m_createUser))
            creatorName = creator->mNAME().value_or(QString());
    }
    m_creatorLabel->setText(QStringLiteral("创建人：") + creatorName);
    // An unknown creator makes m_isCreator false, so the page then offers leaving and not
    // dissolving.
    m_dropButton->setVisible(m_isCreator);
    m_exitButton->setVisible(!m_isCreator);
    // Shown once its parts are made: the screen is pushed into a window already on
    // screen, where a child added to a shown widget stays hidden until shown.
    m_page->show();

    // Asked for last, when the image view that setQrCode fills already exists.
    getJoinGrpQrCode();
}

// ---- QR code ----

void GroupDetailController::getJoinGrpQrCode()
{
    GroupSteps::askForQrCode(this, m_groupid, QStringLiteral("获取群组二维码失败！"),
                             [this](const QString &source) { setQrCode(source); });
}

void GroupDetailController::setQrCode(const QString &source)
{
    // The address is kept even when there is no view to show it in, so it is set before that
    // check.
    m_qrCodeUrl = FileAddress::absoluteUrl(source);
    if (!m_qrCodeImage)
        return;
    ImageLoader::sharedManager().setImageWithURL(m_qrCodeImage, m_qrCodeUrl, QStringLiteral("empty_photo"));
    m_qrCodeImage->setCornerRadius(8);
}

// ---- rename ----

void GroupDetailController::modifyGroupName()
{
    // Ends the editing before the text is read.
    m_setGroupName->clearFocus();
    // Typed as it stands: blanks are a name too.
    const QString name = m_setGroupName->text();
    if (name.isEmpty()) {
        showAlertHUD(QStringLiteral("群组名不能为空"));
        return;
    }
    ScreenRequest(this, GroupRoads::rename(m_groupid, name))
        .busy(this)
        .failureNotice(QStringLiteral("修改群组名称失败！"))
        .done([this, name](const QVariant &) {
            showAlertHUD(QStringLiteral("修改群组名称成功！"));
            // Shows the name that was sent: it is captured by value, so typing in the field during
            // the request does not change it. m_contact is left to followChanges.
            showName(name);
        })
        .fail([this](const ScreenRequest::Reply &reply) {
            // An accepted reply that still ended in failure is described by outcomeText; for the
            // rest this handler adds nothing. The shown name stays as it was.
            if (reply.accepted())
                showAlertHUD(CommandRoad::outcomeText(QStringLiteral("修改群组名称"), reply));
        })
        .send();
}

// ---- members ----

void GroupDetailController::addGroupManBtn()
{
    // Members go to this group: the stored row, or the group's id alone when the
    // directory does not hold it yet.
    Contact group;
    if (m_contact) {
        group = *m_contact;
    } else {
        // Both id fields get the group's id, so code that reads either of them finds the group.
        group.setMID(m_groupid);
        group.setMPK_ID(m_groupid);
    }
    Routes::push(Routes::memberPicker(group));
}

void GroupDetailController::lookGroupManBtn()
{
    auto *members = new GroupPeopleInfoController;
    // Set before the push, so that the member screen knows its group by the time it is shown.
    members->setOrgId(m_groupid);
    Routes::push(members);
}

// ---- mute ----

void GroupDetailController::switchAction()
{
    // The switch has already changed when this runs, so isOn() is the state the user wants. The
    // callback keeps the returned row for the next change.
    GroupSteps::setMuted(this, m_switch, m_contact, m_switch->isOn(),
                         {QStringLiteral("设置"), QStringLiteral("设置成功！"), QStringLiteral("设置失败！")},
                         [this](const Contact &stored) { m_contact = stored; });
}

// ---- dissolve and leave ----

void GroupDetailController::dropButton()
{
    // The two buttons differ only in this flag: true dissolves, false leaves. It passes through
    // confirmLeaving to leaveGroup and selects the question, the words and the request.
    confirmLeaving(true);
}

void GroupDetailController::exitButton()
{
    confirmLeaving(false);
}

void GroupDetailController::confirmLeaving(bool dissolve)
{
    // leaveGroup is handed over as a callback and not called here, so the question comes before
    // any request.
    GroupSteps::confirmLeaving(this, dissolve, leavingOf(dissolve).question,
                               [this, dissolve] { leaveGroup(dissolve); });
}

void GroupDetailController::leaveGroup(bool dissolve)
{
    // The success alert's button goes back to the main screen; the tabs are not told to reload.
    GroupSteps::leave(this, m_groupid, dissolve, leavingOf(dissolve).words, [this] {
        // Null when the screen is not in a navigation controller; there is then no stack to go
        // back through.
        if (NavigationController *nav = navigationController())
            nav->popToRootViewControllerAnimated(true);
    });
}

// ---- changes from elsewhere ----

void GroupDetailController::contactMessage(const Notification &notification)
{
    // Judged against this screen's group id; kinds other than Renamed and Ended change nothing
    // here.
    const GroupSteps::Change change = GroupSteps::changeOf(notification, m_groupid);
    if (change.kind == GroupSteps::Change::Renamed) {
        // Without a stored chat, the name the directory now holds.
        const QString name = GroupSteps::nameOf(m_groupid);
        // An empty result would blank the title, so the name already shown is kept.
        if (!name.isEmpty())
            showName(name);
    } else if (change.kind == GroupSteps::Change::Ended) {
        // The last step on this path, so nothing touches the screen after it has been closed.
        closeScreen();
    }
}

void GroupDetailController::showName(const QString &name)
{
    // Either label may still be missing, as a notification can arrive before viewDidLoad. The edit
    // field is left alone, so a name being typed is not overwritten.
    if (labelTitle())
        labelTitle()->setText(name);
    if (m_nameLabel)
        m_nameLabel->setText(name);
}
