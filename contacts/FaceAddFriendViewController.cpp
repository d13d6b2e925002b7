/*
 * Runs both sides of pairing by code on one screen, by stacking the widgets for showing and for
 * typing a code in the same place and toggling their visibility. viewDidLoad() builds them all and
 * a stopped timer. creatorCodeBtn() asks the server for a number and, on success, starts the
 * countdown that timeFireMethod() runs down, while writeCodeBtn() switches to input and
 * addFriend() sends what was typed. The two paths exclude each other: a shown code hides the
 * typing button, and typing hides the create button.
 */
#include "contacts/FaceAddFriendViewController.h"

#include "data/DataEngine.h"
#include "data/roads/FriendRoads.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PlainLabel.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace {
// Shared by all instances and read only when a countdown starts, so a change leaves a running
// countdown as it is.
int s_tickInterval = 1000; // the countdown counts seconds

// The disabled state repeats the normal colours, because the create button is disabled during the
// countdown and has to stay orange behind the remaining seconds.
const QString kOrangeButton = QStringLiteral(
    "QPushButton { background: rgb(255,135,30); color: white; border: none; font-size: 16px; } "
    "QPushButton:pressed { background: rgb(230,115,20); } "
    "QPushButton:disabled { background: rgb(255,135,30); color: white; }");

QLabel *whiteLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new PlainLabel(text, parent);
    QFont font;
    font.setPixelSize(pixelSize);
    font.setBold(true);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}
}

void FaceAddFriendViewController::setTickInterval(int milliseconds)
{
    // Zero or a negative value falls back to 1000 ms, since a QTimer with interval 0 fires on
    // every pass of the event loop.
    s_tickInterval = milliseconds > 0 ? milliseconds : 1000;
}

FaceAddFriendViewController::FaceAddFriendViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void FaceAddFriendViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FaceAddFriendViewController { background: rgb(29,39,44); }"));
    addTitleBarWithBackBtn(QStringLiteral("面对面加好友"), true);
    const int W = int(DeviceMetrics::screenSize().width());
    const int H = int(DeviceMetrics::screenSize().height());
    const QRect codeFrame((W - 145) / 2, 90, 145, 30);

    m_codeImage = new QWidget(this);
    m_codeImage->setGeometry(codeFrame);
    for (int i = 0; i < 6; ++i) {
        auto *ball = new ImageView(ImageNamed::image(QStringLiteral("king_ball")), m_codeImage);
        ball->setContentMode(ImageView::ScaleAspectFit);
        // Six balls of 20 at steps of 25 fill the frame exactly: the last starts at 125 and ends
        // at 145, the frame's width.
        ball->setGeometry(25 * i, 5, 20, 20);
    }
    m_codeImage->show();

    m_codeLabel = whiteLabel(QStringLiteral("1234567"), 20, this);
    m_codeLabel->setGeometry(codeFrame);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->hide();

    m_writeCodeText = new QLineEdit(this);
    m_writeCodeText->setGeometry(codeFrame);
    m_writeCodeText->setPlaceholderText(QStringLiteral("请填写随机验证码"));
    m_writeCodeText->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: 1px solid rgb(190,190,190); "
                                                  "border-radius: 5px; font-size: 15px; font-weight: bold; "
                                                  "color: rgb(51,51,51); padding: 0 4px; }"));
    m_writeCodeText->hide();

    // QRect::bottom() is top + height - 1, here 119, so the added 1 gives the true lower edge of
    // 120 and the prompt starts at 130.
    const int prompt1Y = codeFrame.bottom() + 1 + 10;
    m_promptLabel1 = whiteLabel(QStringLiteral("您的随机验证码"), 14, this);
    m_promptLabel1->setGeometry(30, prompt1Y, W - 60, 21);
    m_promptLabel1->setAlignment(Qt::AlignCenter);
    m_promptLabel2 = whiteLabel(
        QStringLiteral("       这是一个神奇的功能，通过这个功能你能找到身边的好朋友，只要对方输入你的随机验证码，"
                       "就可以加为好友尽情畅聊。"),
        12, this);
    m_promptLabel2->setGeometry(10, prompt1Y + 21 + 10, W - 20, 60);
    m_promptLabel2->setWordWrap(true);
    m_promptLabel2->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_creatorCodeBtn = new QPushButton(QStringLiteral("生成验证码"), this);
    m_creatorCodeBtn->setGeometry(10, H - 95, W - 20, 35);
    m_creatorCodeBtn->setStyleSheet(kOrangeButton);
    m_creatorCodeBtn->setCursor(Qt::PointingHandCursor);
    connect(m_creatorCodeBtn, &QPushButton::clicked, this, &FaceAddFriendViewController::creatorCodeBtn);
    // A child of the button, so it moves along when the button changes place. The button's own
    // text is emptied while this label shows, or the two would be drawn on top of each other.
    m_timeLabel = whiteLabel(QStringLiteral("300秒后重新生成"), 14, m_creatorCodeBtn);
    m_timeLabel->setGeometry(10, 7, m_creatorCodeBtn->width() - 20, 20);
    m_timeLabel->setAlignment(Qt::AlignCenter);
    m_timeLabel->hide();

    m_writeCodeBtn = new QPushButton(QStringLiteral("填写验证码"), this);
    m_writeCodeBtn->setGeometry(10, H - 50, W - 20, 35);
    m_writeCodeBtn->setStyleSheet(kOrangeButton);
    m_writeCodeBtn->setCursor(Qt::PointingHandCursor);
    connect(m_writeCodeBtn, &QPushButton::clicked, this, &FaceAddFriendViewController::writeCodeBtn);
    m_writeCodeBtn->raise();

    for (QWidget *w : std::initializer_list<QWidget *>{m_promptLabel1, m_promptLabel2, m_creatorCodeBtn, m_writeCodeBtn})
        w->show();

    // The countdown belongs to the screen: it stops when the screen goes.
    m_countDownTimer = new QTimer(this);
    connect(m_countDownTimer, &QTimer::timeout, this, &FaceAddFriendViewController::timeFireMethod);
}

void FaceAddFriendViewController::creatorCodeBtn()
{
    ScreenRequest(this, QStringLiteral("createFriendNumber"))
        .busy(this)
        // The button stays where and as it was, so the user can ask again.
        .failureNotice(QStringLiteral("获取验证码失败！"))
        .done([this](const QVariant &data) {
            QPushButton *button = m_creatorCodeBtn;
            // The create button takes the lower place: typing another's code is over here.
            button->setGeometry(m_writeCodeBtn->geometry());
            button->setText(QString());
            button->raise();
            m_timeLabel->show();
            button->setEnabled(false);
            m_codeLabel->show();
            m_codeImage->hide();
            m_writeCodeBtn->hide();
            // Reset on each success, so a later code again counts from 300; the first tick shows
            // 299.
            m_secondsCountDown = kCountDownSeconds;
            m_countDownTimer->start(s_tickInterval);
            const QVariant number = data.toMap().value(QStringLiteral("number"));
            m_codeLabel->setText(number.isValid() && !number.isNull() ? number.toString() : QString());
        })
        .send();
}

void FaceAddFriendViewController::timeFireMethod()
{
    --m_secondsCountDown;
    m_timeLabel->setText(QStringLiteral("%1秒后重新生成").arg(m_secondsCountDown));
    m_creatorCodeBtn->setText(QString());
    m_timeLabel->show();
    // After 300 ticks the count is 0: the button can be tapped again, and the label, not the
    // button's text, carries its caption.
    if (m_secondsCountDown <= 0) {
        m_creatorCodeBtn->setEnabled(true);
        m_countDownTimer->stop();
        m_timeLabel->setText(QStringLiteral("生成验证码"));
    }
}

// Runs on each tap, also on those that send; a repeat changes nothing, as it shows and hides what
// is already shown or hidden.
void FaceAddFriendViewController::writeCodeBtn()
{
    m_writeCodeText->show();
    for (QWidget *w : std::initializer_list<QWidget *>{m_codeImage, m_codeLabel, m_promptLabel1, m_promptLabel2,
                                                       m_creatorCodeBtn})
        w->hide();
    m_writeCodeBtn->setText(QStringLiteral("添加好友"));
    // From now on the button also sends; the tap that attaches the sending does not send.
    if (!m_addFriendAttached) {
        m_addFriendAttached = true;
        connect(m_writeCodeBtn, &QPushButton::clicked, this, &FaceAddFriendViewController::addFriend);
    }
}

void FaceAddFriendViewController::addFriend()
{
    ScreenRequest(this, FriendRoads::validateFaceCode(m_writeCodeText->text()))
        .busy(this)
        .replied([this](const ScreenRequest::Reply &reply) {
            const QVariant result = reply.data.toMap().value(QStringLiteral("resultInfo"));
            // Without an answer of the server the reply's own description says what
            // happened, or that whether the code was taken is not known.
            if (result.isValid() && !result.isNull())
                showAlertHUD(result.toString());
            else
                showAlertHUD(CommandRoad::failureText(reply.desc.value_or(QString()), reply));
        })
        .send();
}
