/*
 * Shows a person's profile and offers to text, call, befriend or unfriend them. The id given by
 * the opener is first matched against local rows and replaced by the row's own id; the profile
 * itself then comes from the server and is kept in m_userInfo. The privacy choice in that reply
 * decides both what the labels show and whether the text and call buttons get a number. Ending a
 * friendship goes through a confirmation and a request, and the alert that reports the outcome
 * returns to the root screen.
 */
#include "contacts/ContactDetailController.h"

#include "contacts/FriendDetailViewController.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/roads/FriendRoads.h"
#include "data/store/ContactDao.h"
#include "data/store/DateBaseHelper.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/UiLog.h"
#include "platform/UrlOpener.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"

#include "ui_ContactDetailViewBody.h"

#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr int kDeleteAlertTag = 111;

// Merges a missing value into an empty string. Where the difference between missing and present
// matters, presentText is used instead.
QString textAt(const QVariantMap &map, const char *key)
{
    return DateBaseHelper::textOf(map.value(QLatin1String(key))).value_or(QString());
}

// Gives no value for an absent or null entry, which lets callers choose their own fallback: "未设置"
// for mail and phone, visible for the privacy choice.
std::optional<QString> presentText(const QVariantMap &map, const char *key)
{
    const QVariant value = map.value(QLatin1String(key));
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    return DateBaseHelper::textOf(value);
}
} // namespace

ContactDetailController::ContactDetailController(QWidget *parent)
    : BaseViewController(parent)
    , m_ui(std::make_unique<Ui::ContactDetailViewBody>())
{
}

// Defaulted here, where the generated ui header is included, because destroying the form object
// needs its complete type.
ContactDetailController::~ContactDetailController() = default;

// The form object exists from construction, but its widgets only once viewDidLoad has run setupUi.
// A set m_body stands for that, so these getters give null before the view is loaded.
ImageView *ContactDetailController::headimage() const { return m_body ? m_ui->headimage : nullptr; }
QLabel *ContactDetailController::username() const { return m_body ? m_ui->username : nullptr; }
QLabel *ContactDetailController::usersex() const { return m_body ? m_ui->usersex : nullptr; }
QLabel *ContactDetailController::userclass() const { return m_body ? m_ui->userclass : nullptr; }
QLabel *ContactDetailController::userdepart() const { return m_body ? m_ui->userdepart : nullptr; }
QLabel *ContactDetailController::usermail() const { return m_body ? m_ui->usermail : nullptr; }
QLabel *ContactDetailController::userphone() const { return m_body ? m_ui->userphone : nullptr; }
QPushButton *ContactDetailController::btmessage() const { return m_body ? m_ui->btmessage : nullptr; }
QPushButton *ContactDetailController::btmobile() const { return m_body ? m_ui->btmobile : nullptr; }
QAbstractButton *ContactDetailController::deleteFriendButton() const { return m_deleteFriend; }

void ContactDetailController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ContactDetailController { background: rgb(239,239,244); }"));
    addTitleBarWithBackBtn(QStringLiteral("个人资料"), true);
    const int top = DeviceMetrics::topBarHeight();
    const int width = int(DeviceMetrics::screenSize().width());
    const int height = int(DeviceMetrics::screenSize().height());
    m_body = new QWidget(this);
    m_ui->setupUi(m_body);
    for (QLabel *label : {m_ui->username, m_ui->usersex, m_ui->userclass, m_ui->userdepart, m_ui->usermail,
                          m_ui->userphone})
        PlainText::apply(label);
    m_ui->headimage->setContentMode(ImageView::ScaleAspectFill);
    m_body->setGeometry(bodyFrame());
    m_body->show();

    // The id the opener gave: a user id, or the key of a directory row; the friend row wins.
    qCDebug(lcUi).noquote() << QStringLiteral("contact detail opened with id &&&&&&&&&&& PK_ID :%1").arg(m_contactId);
    const QString given = m_contactId;
    // The order of the four look-ups matters, since one string could match as a user id in one
    // table and as a row key in another. Both look-ups by user id come before those by key, and
    // within each pair the friend row is tried first.
    m_contact = ContactDao::friendRow(given);
    if (!m_contact)
        m_contact = ContactDao::getContactById(given);
    if (!m_contact)
        m_contact = ContactDao::friendRowByKey(given);
    if (!m_contact)
        m_contact = ContactDao::getContactByPKId(given);
    // With no row at all the server is asked with the id as given.
    if (m_contact && m_contact->mID() && !m_contact->mID()->isEmpty()) {
        // From here m_contactId is a user id even if the opener gave a row key. The server query,
        // the friend check below and the privacy check all use it, so this has to happen before
        // them.
        m_contactId = *m_contact->mID();
        qCDebug(lcUi).noquote() << QStringLiteral("contact detail, the row's REF_ID 个人详情》》》》：%1")
                                       .arg(m_contact->mREF_ID().value_or(QString()));
    }

    ScreenRequest(this, QStringLiteral("queryUserInfo"), {{QStringLiteral("query_user_id"), m_contactId}})
        .failureNotice(QStringLiteral("获取用户信息失败"))
        .done([this](const QVariant &data) {
            // A reply whose "user" is not an object fills the profile from an empty map, which
            // gives blank texts and "未设置" for mail and phone.
            const QVariant user = data.toMap().value(QStringLiteral("user"));
            fillProfile(DateBaseHelper::isObject(user) ? DateBaseHelper::objectOf(user) : QVariantMap());
        })
        .send();

    for (auto [button, picture] : {std::pair{m_ui->btmessage, "message"}, std::pair{m_ui->btmobile, "telphone"}}) {
        auto *icon = new ImageView(button);
        icon->setGeometry(10, 10, 20, 20);
        icon->setImage(ImageNamed::image(QLatin1String(picture)));
        icon->show();
    }
    connect(m_ui->btmessage, &QPushButton::clicked, this, &ContactDetailController::ClickMessage);
    connect(m_ui->btmobile, &QPushButton::clicked, this, &ContactDetailController::ClickMobile);

    // The frame is counted from the top of the screen, while the buttons are children of the body
    // below the title bar, hence the shift by -top. With a height of 568 and a top of 64, y is 418
    // on the screen and 354 in the body.
    const QRect buttonFrame(10, height - 150, width - 20, 35);
    m_addFriend = new QPushButton(QStringLiteral("去加好友"), m_body);
    m_addFriend->setGeometry(buttonFrame.translated(0, -top));
    m_addFriend->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,135,30); color: white; border: none;"
                                              " border-radius: 4px; font-size: 16px; }"));
    connect(m_addFriend, &QPushButton::clicked, this, &ContactDetailController::Clickaddfriend);
    m_deleteFriend = new PictureButton(m_body);
    m_deleteFriend->setText(QStringLiteral("删除好友"));
    m_deleteFriend->setBackgroundImageNamed(QStringLiteral("red_btn_normal"), 20, 20);
    m_deleteFriend->setGeometry(buttonFrame.translated(0, -top));
    connect(m_deleteFriend, &QAbstractButton::clicked, this, &ContactDetailController::Clickdeletefriend);

    // Both buttons occupy the same frame, so exactly one of them may be visible. The choice rests
    // on the local friend row, not on the server's reply.
    const bool isFriend = ContactDao::friendRow(m_contactId).has_value();
    m_addFriend->setVisible(!isFriend);
    m_deleteFriend->setVisible(isFriend);
}

bool ContactDetailController::linkInfoVisible() const
{
    const QVariantMap user = m_userInfo.value_or(QVariantMap());
    // Before the reply has come, m_userInfo is empty and the state counts as never chosen.
    const std::optional<QString> state = presentText(user, "linkInfoState");
    // A person who never chose shows both, as before the choice existed.
    if (!state)
        return true;
    // "1" opens the details to friends, "2" to members of groups, "3" to both. With "2", a friend
    // who is in no group gets false. Any other value hides them from everyone but the person,
    // whose own profile is let through before these flags are used.
    const bool toFriends = *state == QLatin1String("1") || *state == QLatin1String("3");
    const bool toGroups = *state == QLatin1String("2") || *state == QLatin1String("3");
    const QString personId = m_contactId;
    if (personId == DataEngine::getInstance()->userId())
        return true;
    // The choice is the person's right: honoured for whom it names, nobody else.
    if (toFriends && ContactDao::friendRow(personId))
        return true;
    if (toGroups && ContactDao::isInSomeGroup(personId))
        return true;
    return false;
}

void ContactDetailController::fillProfile(const QVariantMap &user)
{
    // Stored before anything is drawn, because linkInfoVisible below reads the privacy choice from
    // m_userInfo and not from the argument.
    m_userInfo = user;
    ImageLoader::sharedManager().setImageWithURL(m_ui->headimage, FileAddress::absoluteUrl(textAt(user, "headImg")),
                                                 QStringLiteral("empty_photo"));
    m_ui->headimage->setCornerRadius(25);
    m_ui->username->setText(textAt(user, "userName"));
    m_ui->usersex->setText(QStringLiteral(" 性别： %1").arg(textAt(user, "sex")));
    // Anything but "T", a missing type included, is shown as a student, and the same flag picks
    // the caption of the department line.
    const bool staff = textAt(user, "type") == QLatin1String("T");
    m_ui->userclass->setText(staff ? QStringLiteral("教职工") : QStringLiteral("学生"));
    m_ui->userdepart->setText((staff ? QStringLiteral(" 机构 ：%1") : QStringLiteral(" 学院 ：%1")).arg(textAt(user, "dept")));
    qCDebug(lcUi).noquote() << QStringLiteral("用户手机和邮箱是否可见：%1").arg(textAt(user, "linkInfoState"));
    if (!linkInfoVisible()) {
        m_ui->usermail->setText(QStringLiteral(" 邮箱： %1").arg(QStringLiteral("对方设置了邮箱不可见")));
        m_ui->userphone->setText(QStringLiteral(" 手机： %1").arg(QStringLiteral("对方设置了手机不可见")));
    } else {
        // The fallback is for a missing or null entry, so a person who shares details but has
        // given no mail is told apart from one who hides it.
        m_ui->usermail->setText(QStringLiteral(" 邮箱： %1").arg(presentText(user, "email").value_or(QStringLiteral("未设置"))));
        m_ui->userphone->setText(QStringLiteral(" 手机： %1").arg(presentText(user, "phone").value_or(QStringLiteral("未设置"))));
    }
}

// The shared gate of the text and call buttons. It shows the notice itself when there is no usable
// number, so a caller that gets none simply stops.
std::optional<QString> ContactDetailController::reachableNumber()
{
    // Hidden first: a server that honours the choice leaves the number out.
    if (!linkInfoVisible()) {
        showAlertHUD(QStringLiteral("对方设置了手机号码不可见"));
        return std::nullopt;
    }
    const QString number = dialCharacters(textAt(m_userInfo.value_or(QVariantMap()), "phone"));
    // A phone entry without a single dialling character, such as "none", counts as not set. So
    // does the time before the profile has arrived.
    if (number.isEmpty()) {
        showAlertHUD(QStringLiteral("未设置手机号码"));
        return std::nullopt;
    }
    return number;
}

QString ContactDetailController::dialCharacters(const QString &number)
{
    // Only what a dialler takes goes into the address: no "?body=" or path can ride along.
    QString out;
    // Keeps ASCII digits, "+", "*" and "#" in their order and drops the rest: "+12 (34) 5#"
    // becomes "+12345#". The range test is deliberate, as QChar::isDigit would also accept digits
    // of other scripts.
    for (const QChar c : number)
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('*')
            || c == QLatin1Char('#'))
            out.append(c);
    return out;
}

void ContactDetailController::ClickMessage()
{
    qCDebug(lcUi) << "发短信";
    if (const std::optional<QString> number = reachableNumber()) {
        if (!UrlOpener::openURL(QUrl(QStringLiteral("sms://") + QString::fromLatin1(QUrl::toPercentEncoding(*number)))))
            AlertView::showNotSupported(this);
    }
}

void ContactDetailController::ClickMobile()
{
    qCDebug(lcUi) << "打电话";
    const std::optional<QString> number = reachableNumber();
    if (!number)
        return;
    // The call waits for the user's word, as the phone's own confirmation does.
    const QString dial = *number;
    // The number is copied into the handler, which runs after this method has returned. It is also
    // the alert's title, so the user confirms exactly what will be dialled.
    auto *alert = new AlertView(dial, QString(), QStringLiteral("取消"), {QStringLiteral("呼叫")},
                                [this, dial](ChoiceDialog *, int index) {
                                    // Index 1 is "呼叫"; with "取消" the test stops before anything is
                                    // opened. Encoding turns "*1#" into "%2A1%23", without which
                                    // "#" would start a URL fragment and be cut from the number.
                                    // The not-supported alert appears only if opening was tried
                                    // and failed.
                                    if (index == 1
                                        && !UrlOpener::openURL(QUrl(QStringLiteral("tel:")
                                                                    + QString::fromLatin1(QUrl::toPercentEncoding(dial)))))
                                        AlertView::showNotSupported(this);
                                });
    alert->show(this);
}

void ContactDetailController::Clickaddfriend()
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    auto *screen = new FriendDetailViewController;
    // The profile and the type are handed over before the push, so the new screen has them when it
    // is shown. If the reply has not come yet, it gets an empty map.
    screen->setFriendInfoDic(m_userInfo.value_or(QVariantMap()));
    screen->setFriendtype(QStringLiteral("1"));
    nav->pushViewController(screen, false);
}

void ContactDetailController::Clickdeletefriend()
{
    // The alert may be answered after this screen is gone. The guarded pointer is null by then,
    // and the answer is dropped instead of reaching a destroyed object.
    QPointer<ContactDetailController> self(this);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("您确定要解除好友关系吗？"), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [self](ChoiceDialog *d, int i) {
                                    if (self)
                                        self->alertView(d, i);
                                });
    alert->setTag(kDeleteAlertTag);
    alert->show(this);
}

void ContactDetailController::alertView(ChoiceDialog *alert, int buttonIndex)
{
    // Only the delete confirmation carries this tag, and its cancel button just closes it. The
    // return keeps it from the step below, which is for the untagged outcome alert and goes back
    // to the root screen whichever button was pressed.
    if (alert && alert->tag() == kDeleteAlertTag) {
        if (buttonIndex == 1)
            confirmDelFriend();
        return;
    }
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(true);
}

// Prefers the id of the row found at load, and falls back to the id the screen holds when there
// was no row or the row has none.
QString ContactDetailController::friendId() const
{
    return m_contact ? m_contact->mID().value_or(m_contactId) : m_contactId;
}

void ContactDetailController::confirmDelFriend()
{
    // The chat and the directory follow the ended friendship, screen or not; the
    // overlay stays over the directory refresh and goes at its answer, whatever the
    // sign-in then.
    ScreenRequest(this, FriendRoads::endFriendship(friendId()))
        .busy(this)
        .busyThroughRefresh()
        .failureNotice(QStringLiteral("删除好友失败！"))
        .replied([this](const ScreenRequest::Reply &reply) {
            // This handler also sees refused replies. Those are left to the failure notice above,
            // and the screen stays open so the user can try again.
            if (!reply.accepted())
                return;
            // The friendship has ended on the server either way; a lagging local copy
            // is said so, and the road goes on as after a success.
            const QString text = reply.done() ? QStringLiteral("删除好友成功！")
                                              : CommandRoad::outcomeText(QStringLiteral("删除好友"), reply);
            // Untagged, so alertView takes it as the outcome alert and returns to the root screen,
            // away from a profile whose buttons still show the ended friendship.
            auto *alert = new AlertView(QStringLiteral("提示"), text, QStringLiteral("返回上一级"), {},
                                        [this](ChoiceDialog *d, int i) { alertView(d, i); });
            alert->show(this);
        })
        .send();
}

void ContactDetailController::showAlertHUD(const QString &text)
{
    // Places the notice 210 below the top of the mail label, converted from the body's coordinates
    // to the screen's. With the label at y 180 in a body that starts at 64, that is 180 + 64 + 210
    // = 454. Before the body exists, the label cannot be read and y is just 210.
    const qreal y = (m_body ? m_body->mapTo(this, m_ui->usermail->geometry().topLeft()).y() : 0) + 210;
    NoticeOverlay::Options options;
    options.duration = 1.5;
    options.fadeSeconds = 0.5;
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, y), options);
}
