/*
 * Shows one person's details from m_friendInfoDic and serves two purposes, chosen by
 * isDecisionMode(): sending that person a friend request, or accepting or refusing a request
 * already received. viewDidLoad() reads the dictionary, the note and the friend type to build the
 * rows and buttons, so they have to be set before the screen loads. In request mode addFriendBtn()
 * checks the conditions and addFriend() sends; in decision mode both buttons end in decide(),
 * which closes the screen and hands the message and the answer to the listener.
 */
#include "contacts/FriendDetailViewController.h"

#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/UserSettings.h"
#include "data/roads/FriendRoads.h"
#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/NoticeOverlay.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/ScrollView.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>

namespace {
constexpr int kRowHeight = 35;

QLabel *rowLabel(const QString &text, QWidget *parent, int x, int y, int width)
{
    auto *label = new PlainLabel(text, parent);
    label->setGeometry(x, y, width, kRowHeight);
    label->setStyleSheet(QStringLiteral("font-size: 15px; color: rgb(51,51,51); background: transparent;"));
    return label;
}
} // namespace

FriendDetailViewController::FriendDetailViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void FriendDetailViewController::setOnOperateListener(OnOperateButtonClick *listener)
{
    m_listener = listener;
    // The cast finds the QObject behind the interface; a listener that is none yields null, and
    // decide() then calls nobody.
    m_listenerObject = dynamic_cast<QObject *>(listener);
}

// A missing key and a null value both read as an empty string, so a row just shows blank and
// callers need no check of their own.
QString FriendDetailViewController::text(const char *key) const
{
    const QVariant value = m_friendInfoDic.value(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}

// Key of the friendship row as ContactDao::isMyFriend() takes it: the signed-in user first, then
// the person shown, so user 7 looking at user 12 asks for "7_12_Friend".
QString FriendDetailViewController::friendRowKey() const
{
    return QStringLiteral("%1_%2_Friend").arg(DataEngine::getInstance()->userId(), text("userId"));
}

void FriendDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FriendDetailViewController { background: rgb(239,239,244); }"));
    addTitleBarWithBackBtn(QStringLiteral("用户详情"), true);
    const int width = int(DeviceMetrics::screenSize().width());
    m_scrollFrame = bodyFrame();

    m_friendScrollView = new ScrollView(this);
    m_friendScrollView->setGeometry(m_scrollFrame);
    m_friendScrollView->setStyleSheet(QStringLiteral("background: rgb(239,239,244);"));
    QWidget *content = m_friendScrollView->contentView();

    m_headImage = new ImageView(content);
    m_headImage->setGeometry(20, 10, 50, 50);
    m_headImage->setContentMode(ImageView::ScaleAspectFill);
    m_headImage->setCornerRadius(25);
    ImageLoader::sharedManager().setImageWithURL(m_headImage, FileAddress::absoluteUrl(text("headImg")),
                                                 QStringLiteral("empty_photo"));

    // Only "T" counts as staff; every other type, a missing one included, gets the student caption
    // and rows.
    const bool staff = text("type") == QLatin1String("T");
    m_nameLabel = new PlainLabel(
        QStringLiteral("%1(%2)").arg(text("userName"), staff ? QStringLiteral("教职工") : QStringLiteral("学生")),
        content);
    m_nameLabel->setGeometry(80, 10, width - 90, 50);
    m_nameLabel->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: bold; color: rgb(51,51,51);"
                                              " background: transparent;"));

    auto *panel = new QWidget(content);
    panel->setObjectName(QStringLiteral("friendPanel"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    panel->setStyleSheet(QStringLiteral("#friendPanel { background: white; }"));
    // Staff have two rows and students four, each 36 high with its line, followed by the note row.
    // That puts the note at 72 or 144 and the line under it at 107 or 179, inside the panel's
    // height of 150 or 250.
    panel->setGeometry(0, 70, width, staff ? 150 : 250);

    QList<QPair<QString, QString>> rows;
    if (staff) {
        rows = {{QStringLiteral("性别："), text("sex")}, {QStringLiteral("部门："), text("dept")}};
    } else {
        rows = {{QStringLiteral("性别："), text("sex")},
                {QStringLiteral("学院："), text("dept")},
                {QStringLiteral("专业："), text("profName")},
                {QStringLiteral("班级："), text("className")}};
    }
    int y = 0;
    const auto addLine = [&](int at) {
        auto *line = new QWidget(panel);
        line->setGeometry(0, at, width, 1);
        line->setStyleSheet(QStringLiteral("background: rgb(220,220,220);"));
    };
    for (const auto &[caption, value] : rows) {
        m_rows.append(qMakePair(rowLabel(caption, panel, 20, y, 80), rowLabel(value, panel, 100, y, width - 110)));
        addLine(y + kRowHeight);
        y += kRowHeight + 1;
    }
    m_noteCaption = rowLabel(isDecisionMode() ? QStringLiteral("验证信息：") : QStringLiteral("好友验证信息："), panel,
                             20, y, isDecisionMode() ? 80 : 110);
    m_validationText = new QLineEdit(m_validationStr.value_or(QString()), panel);
    const int noteX = isDecisionMode() ? 100 : 130;
    m_validationText->setGeometry(noteX, y, width - noteX - 10, kRowHeight);
    m_validationText->setFrame(false);
    m_validationText->setPlaceholderText(QStringLiteral("请输入验证信息（必填）"));
    m_validationText->setStyleSheet(QStringLiteral("font-size: 14px; background: transparent;"));
    connect(m_validationText, &QLineEdit::returnPressed, this, [this] { closeKeyboard(); });
    addLine(y + kRowHeight);

    // With the panel at 70, its bottom() is 219 for staff, so the button starts at 240; for
    // students it starts at 340.
    const int buttonTop = panel->geometry().bottom() + 1 + 20;
    m_mainButton = new QPushButton(QStringLiteral("添加好友"), content);
    m_mainButton->setGeometry(10, buttonTop, width - 20, 35);
    m_mainButton->setStyleSheet(QStringLiteral("QPushButton { background: rgb(255,135,30); color: white; border: none;"
                                               " border-radius: 4px; font-size: 16px; }"
                                               " QPushButton:pressed { background: rgb(230,115,20); }"));
    connect(m_mainButton, &QPushButton::clicked, this, &FriendDetailViewController::addFriendBtn);

    auto *refuse = new PictureButton(content);
    refuse->setText(QStringLiteral("拒绝"));
    refuse->setBackgroundImageNamed(QStringLiteral("blue_btn_normal"), 20, 20);
    refuse->setGeometry(10, buttonTop + 35 + 50, width - 20, 35);
    refuse->hide();
    connect(refuse, &QAbstractButton::clicked, this, &FriendDetailViewController::refusedBtn);
    m_refuseButton = refuse;
    m_friendScrollView->setContentSize(QSizeF(width, buttonTop + 35 + 30));
    m_friendScrollView->show();

    // A friend type other than "2" or "3" keeps the default caption and leaves the refuse button
    // hidden.
    if (isDecisionMode()) {
        if (m_friendtype == QLatin1String("2")) {
            if (ContactDao::isMyFriend(friendRowKey())) {
                // The requester is a friend already: nothing left to decide.
                m_mainButton->hide();
                m_refuseButton->hide();
            } else {
                m_mainButton->setText(QStringLiteral("通过好友"));
                m_refuseButton->show();
            }
        } else if (m_friendtype == QLatin1String("3")) {
            m_mainButton->setText(QStringLiteral("批准入群"));
            m_refuseButton->show();
        }
    }
}

// Joins each caption with its value, so "性别：" and "男" give "性别：男". The note is not part of m_rows
// and is left out.
QStringList FriendDetailViewController::panelRows() const
{
    QStringList rows;
    for (const auto &[caption, value] : m_rows)
        rows.append(caption->text() + value->text());
    return rows;
}

void FriendDetailViewController::addFriendBtn()
{
    closeKeyboard();
    // In decision mode the same button means accept, so none of the request's checks below apply.
    if (isDecisionMode()) {
        throughFriend();
        return;
    }
    const QString userId = DataEngine::getInstance()->userId();
    if (userId == text("userId")) {
        showAlertHUD(QStringLiteral("不能添加自己为好友！"));
        return;
    }
    const QVariant range = m_friendInfoDic.value(QStringLiteral("friendRange"));
    // friendRange lists the kinds of people who may ask, and the viewer's own kind is looked up in
    // it: with "T" a student's "S" is not found and the request ends here, while "TS" admits both.
    // A missing range admits nobody.
    const QString letter = UserSettings::isStaff() ? QStringLiteral("T") : QStringLiteral("S");
    if (!range.isValid() || range.isNull() || !range.toString().contains(letter)) {
        showAlertHUD(QStringLiteral("对方暂未打开好友添加功能！"));
        return;
    }
    if (ContactDao::isMyFriend(friendRowKey())) {
        showAlertHUD(QStringLiteral("%1已经在您的好友列表中了！").arg(text("userName")));
        return;
    }
    // Only the empty note is refused: a note of blanks goes as typed.
    if (m_validationText->text().isEmpty()) {
        showAlertHUD(QStringLiteral("好友验证消息不能为空！"));
        return;
    }
    addFriend(text("userId"), m_validationText->text());
}

void FriendDetailViewController::addFriend(const QString &userId, const QString &note)
{
    ScreenRequest(this, FriendRoads::sendRequest(userId, note))
        .busy(this)
        .failureNotice(QStringLiteral("发送好友验证消息失败！"))
        .done([](const QVariant &) {
            // The handler captures nothing of this screen, since the pop takes it off the stack
            // and the notice has to outlive it. topViewController() is asked after the pop, when
            // it names the screen beneath.
            NavigationController *nav = MainDrawer::navigationController();
            if (!nav)
                return;
            nav->popViewControllerAnimated(true);
            // The notice belongs to the screen the user returns to.
            ViewController *below = nav->topViewController();
            if (auto *base = qobject_cast<BaseViewController *>(below))
                base->showAlertHUD(QStringLiteral("发送好友验证消息成功!"));
            else if (below)
                NoticeOverlay::show(below, QStringLiteral("发送好友验证消息成功!"), below->rect().center(),
                                    NoticeOverlay::Options{});
        })
        .send();
}

void FriendDetailViewController::throughFriend()
{
    decide(true);
}

void FriendDetailViewController::refusedBtn()
{
    decide(false);
}

void FriendDetailViewController::decide(bool accept)
{
    // Listener and message are copied to locals first, because the pop may destroy this screen;
    // after it no member may be touched.
    OnOperateButtonClick *listener = m_listenerObject ? m_listener : nullptr;
    const Message message = m_message;
    // The pop comes before the call and without animation, so whatever the listener opens lands on
    // the screen below rather than on this one.
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popViewControllerAnimated(false);
    if (listener)
        listener->onOperateButtonClick(message, accept);
}

void FriendDetailViewController::keyboardWillShow(int keyboardHeight)
{
    if (!m_friendScrollView)
        return;
    // Starts from the stored full frame, not the current one, so repeated calls do not add up: a
    // height of 500 with a keyboard of 216 gives 284, and a following call with 250 gives 250. A
    // keyboard taller than the frame gives height 0.
    QRect frame = m_scrollFrame;
    frame.setHeight(qMax(0, m_scrollFrame.height() - keyboardHeight));
    m_friendScrollView->setGeometry(frame);
}

void FriendDetailViewController::keyboardWillHide()
{
    if (m_friendScrollView)
        m_friendScrollView->setGeometry(m_scrollFrame);
}
