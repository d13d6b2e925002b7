#include "public/PublicInforDetailViewController.h"

#include "base/Clock.h"
#include "base/NotificationCenter.h"
#include "data/FileAddress.h"
#include "data/roads/PublicRoads.h"
#include "data/roads/SettledChanges.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "data/store/SessionIds.h"
#include "data/TabRefresh.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/NavigationController.h"
#include "platform/PictureButton.h"
#include "platform/PlainLabel.h"
#include "platform/Switch.h"
#include "platform/UiLog.h"
#include "public/DebugFollowRule.h"
#include "public/HistoryMessageController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QJsonDocument>
#include <QPushButton>

namespace {
constexpr int kMargin = 15;
constexpr int kHead = 60;
constexpr int kRowHeight = 44;
constexpr qint64 kWeekSeconds = 604800;

QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

QString dataText(const QVariant &data)
{
    return QString::fromUtf8(QJsonDocument::fromVariant(data).toJson(QJsonDocument::Compact));
}

// An extra field as text; absent shows empty.
QString extraText(const PublicAccount &account, const QString &key)
{
    const QVariant value = account.getValue(key);
    return value.isValid() ? value.toString() : QString();
}

PlainLabel *label(QWidget *parent, int pixelSize, const QString &css)
{
    auto *l = new PlainLabel(parent);
    QFont font = l->font();
    font.setPixelSize(pixelSize);
    l->setFont(font);
    l->setStyleSheet(css);
    l->show();
    return l;
}

PictureButton *bigButton(QWidget *parent, const QString &title, const QColor &colour, int y, int width)
{
    auto *button = new PictureButton(parent);
    button->setText(title);
    button->setGeometry(kMargin, y, width - 2 * kMargin, kRowHeight);
    button->setFocusPolicy(Qt::NoFocus);
    QImage ground(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    ground.fill(colour);
    button->setBackgroundImage(ground);
    button->show();
    return button;
}
} // namespace

PublicInforDetailViewController::PublicInforDetailViewController(QWidget *parent)
    : BaseViewController(parent)
{ }

QString PublicInforDetailViewController::appId() const
{
    return m_publicaccount ? text(m_publicaccount->appId()) : QString();
}

QString PublicInforDetailViewController::clearedSessionId() const
{
    // The lists open the screen without a session: the account's chat is "p2p_" + id.
    if (!m_sessionId.isEmpty())
        return m_sessionId;
    return SessionIds::ofPerson(appId());
}

QAbstractButton *PublicInforDetailViewController::addRow(const QString &title, int y)
{
    auto *row = new QPushButton(this);
    row->setGeometry(0, y, width(), kRowHeight);
    row->setFocusPolicy(Qt::NoFocus);
    row->setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-bottom: 1px solid "
                                      "rgb(225,225,225); text-align: left; padding-left: %1px; color: rgb(51,51,51); "
                                      "font-size: 15px; } QPushButton:pressed { background: rgb(230,230,230); }")
                           .arg(kMargin));
    row->setText(title);
    row->show();
    return row;
}

void PublicInforDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("PublicInforDetailViewController { background: rgb(239,239,244); }"));
    const PublicAccount account = m_publicaccount.value_or(PublicAccount());
    addTitleBarWithBackBtn(text(account.appName()), true);
    const int W = width() > 0 ? width() : int(DeviceMetrics::screenSize().width());
    int y = DeviceMetrics::topBarHeight() + kMargin;

    m_headImage = new ImageView(this);
    m_headImage->setGeometry(kMargin, y, kHead, kHead);
    m_headImage->setContentMode(ImageView::ScaleAspectFill);
    m_headImage->setCornerRadius(6);
    ImageLoader::sharedManager().setImageWithURL(m_headImage, FileAddress::absoluteUrl(text(account.headImg())),
                                                 QStringLiteral("empty_photo"));
    m_headImage->show();

    const int textX = kMargin + kHead + 12;
    m_nameLabel = label(this, 17, QStringLiteral("color: rgb(51,51,51); background: transparent;"));
    m_nameLabel->setText(text(account.appName()));
    const int nameWidth = qMin(m_nameLabel->fontMetrics().horizontalAdvance(m_nameLabel->text()) + 2,
                               W - textX - kMargin - 60);
    m_nameLabel->setGeometry(textX, y, qMax(0, nameWidth), 22);

    const bool official = extraText(account, QStringLiteral("isOfficial")) == QLatin1String("1");
    const bool underTest = DebugFollowRule::isUnderTest(account);
    if (official || underTest) {
        m_markLabel = label(this, 15, official ? QStringLiteral("color: white; background: rgb(60,170,60);")
                                               : QStringLiteral("color: white; background: rgb(210,40,40);"));
        QFont bold = m_markLabel->font();
        bold.setBold(true);
        m_markLabel->setFont(bold);
        m_markLabel->setAlignment(Qt::AlignCenter);
        m_markLabel->setText(official ? QStringLiteral("官方") : QStringLiteral("调试中"));
        const int markWidth = m_markLabel->fontMetrics().horizontalAdvance(m_markLabel->text()) + 10;
        m_markLabel->setGeometry(m_nameLabel->geometry().right() + 6, y, markWidth, 21);
    }
    if (official) {
        m_officialBadge = new ImageView(this);
        m_officialBadge->setGeometry(kMargin - 8, y - 8, kHead, kHead);
        m_officialBadge->setImage(ImageNamed::image(QStringLiteral("offcial.png"), m_officialBadge->size()));
        m_officialBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_officialBadge->show();
    }

    const QString grey = QStringLiteral("color: rgb(140,140,140); background: transparent;");
    // A value the account lacks shows empty.
    m_versionLabel = label(this, 13, grey);
    m_versionLabel->setText(QStringLiteral("当前版本：%1").arg(extraText(account, QStringLiteral("appVersion"))));
    m_versionLabel->setGeometry(textX, y + 26, W - textX - kMargin, 17);
    m_timeLabel = label(this, 13, grey);
    m_timeLabel->setText(QStringLiteral("更新时间：%1").arg(extraText(account, QStringLiteral("appVersionTime"))));
    m_timeLabel->setGeometry(textX, y + 44, W - textX - kMargin, 17);
    y += kHead + kMargin;

    auto *heading = label(this, 14, QStringLiteral("color: rgb(51,51,51); background: transparent;"));
    heading->setText(QStringLiteral("功能介绍"));
    heading->setGeometry(kMargin, y, W - 2 * kMargin, 20);
    y += 22;
    m_descLabel = label(this, 12, grey);
    m_descLabel->setWordWrap(true);
    m_descLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_descLabel->setText(text(account.funcDesc()));
    // At most three lines.
    m_descLabel->setGeometry(kMargin, y, W - 2 * kMargin, m_descLabel->fontMetrics().lineSpacing() * 3 + 2);
    y += m_descLabel->height() + 10;

    m_historyRow = addRow(QStringLiteral("查看历史消息"), y);
    connect(m_historyRow, &QAbstractButton::clicked, this, &PublicInforDetailViewController::messageHistoryBtn);
    y += kRowHeight + 10;

    if (account.isSubscribeStatus()) {
        m_receiveRow = addRow(QStringLiteral("接收消息"), y);
        connect(m_receiveRow, &QAbstractButton::clicked, this, &PublicInforDetailViewController::receivesMessageBtn);
        m_groupSwitchBtn = new Switch(m_receiveRow);
        m_groupSwitchBtn->move(W - kMargin - m_groupSwitchBtn->width(), (kRowHeight - m_groupSwitchBtn->height()) / 2);
        // A change of the switch out (from another screen, or being found out) shows as asked.
        m_groupSwitchBtn->setOn(PublicRoads::receivingAsked(appId()).value_or(account.isReceiveMessage()));
        connect(m_groupSwitchBtn, &Switch::valueChanged, this, &PublicInforDetailViewController::chooseBtn1);
        m_groupSwitchBtn->show();
        y += kRowHeight;
        m_enterRow = addRow(QStringLiteral("进入应用"), y);
        connect(m_enterRow, &QAbstractButton::clicked, this, &PublicInforDetailViewController::messageBtn);
        y += kRowHeight;
        m_clearRow = addRow(QStringLiteral("清除消息"), y);
        connect(m_clearRow, &QAbstractButton::clicked, this, &PublicInforDetailViewController::clearMessageBtn);
        y += kRowHeight + 20;
        m_attention = bigButton(this, QStringLiteral("取消关注"), QColor(220, 50, 50), y, W);
    } else {
        y += 10;
        m_attention = bigButton(this, QStringLiteral("马上关注"), QColor(255, 135, 30), y, W);
        if (!DebugFollowRule::currentUserMayFollow(account)) {
            m_attention->setEnabled(false);
            m_attention->setText(DebugFollowRule::refusedTitle());
            m_attention->setStyleSheet(QStringLiteral("border-radius: 5px;"));
            m_attention->setBackgroundImageNamed(QStringLiteral("color_btn_disable.png"), 20, 20);
        }
    }
    connect(m_attention, &QAbstractButton::clicked, this, &PublicInforDetailViewController::attentionBtn);
    // The receive switch as another screen (or this one opened again) left it, or as the
    // finding of a change whose answer was lost found it: while a change of it is out, as
    // asked.
    connect(&SettledChanges::instance(), &SettledChanges::accountChanged, this, [this](const QString &changed) {
        if (changed == appId())
            showStoredReceiving();
    });
}

void PublicInforDetailViewController::messageHistoryBtn()
{
    qCInfo(lcUi) << "查看历史消息";
    auto *history = new HistoryMessageController;
    history->setPublicId(appId());
    Routes::push(history);
}

void PublicInforDetailViewController::receivesMessageBtn()
{
}

void PublicInforDetailViewController::chooseBtn1(bool on)
{
    if (!m_publicaccount)
        return;
    const bool receive = on;
    ScreenRequest(this, PublicRoads::setReceiving(appId(), receive))
        .replied([this, receive](const ScreenRequest::Reply &reply) {
            qCInfo(lcUi).noquote() << "setMsgReceiveFlag:" << dataText(reply.data);
            // Turned again since: the switch shows the newest change asked, whose answer
            // alone is told.
            if (reply.newerAsked || !m_publicaccount)
                return;
            const QString action = receive ? QStringLiteral("设置接收") : QStringLiteral("设置取消接收");
            // The longer words of a lagging copy, or of an outcome not known, take the
            // width they need.
            if (reply.done())
                showAlertHUD(action + QStringLiteral("成功"), receive ? 90 : 120);
            else if (reply.accepted())
                showAlertHUD(CommandRoad::outcomeText(action, reply), -1);
            else
                showAlertHUD(CommandRoad::failureText(action + QStringLiteral("失败"), reply),
                             reply.unknown() ? -1 : receive ? 90 : 120);
            // The switch shows the account as stored, a refused change undone: the
            // change's announcement, heard before this answer, has set it. A change the
            // server took whose flag could not be stored, and one whose outcome is being
            // found out, stay where the user put it.
            if ((reply.accepted() && !reply.done()) || reply.unknown()) {
                if (m_groupSwitchBtn)
                    m_groupSwitchBtn->setOn(receive);
            }
        })
        .send();
}

void PublicInforDetailViewController::showStoredReceiving()
{
    if (!m_publicaccount)
        return;
    if (const std::optional<PublicAccount> stored = PublicAccountDao::queryForId(appId()))
        m_publicaccount->setPublicIsReceive(stored->isReceiveMessage());
    if (m_groupSwitchBtn)
        m_groupSwitchBtn->setOn(PublicRoads::receivingAsked(appId()).value_or(m_publicaccount->isReceiveMessage()));
}

void PublicInforDetailViewController::messageBtn()
{
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popViewControllerAnimated(true);
}

void PublicInforDetailViewController::clearMessageBtn()
{
    auto *sheet = new ActionSheet(QStringLiteral("将清空所有系统和个人的消息记录"), QStringLiteral("取消"),
                                  QStringLiteral("清除一周前的消息"),
                                  {QStringLiteral("清除一月前的消息"), QStringLiteral("清空消息记录")},
                                  [this](ChoiceDialog *, int index) { actionSheetClickedButtonAtIndex(index); });
    sheet->show(this);
}

QString PublicInforDetailViewController::weekCutOff(const QDateTime &now)
{
    return now.toLocalTime().addSecs(-kWeekSeconds).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString PublicInforDetailViewController::monthCutOff(const QDateTime &now)
{
    // One calendar month back; a day the month lacks (31 March) becomes its last day.
    return now.toLocalTime().date().addMonths(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

void PublicInforDetailViewController::clearBefore(const QString &day, const QString &done)
{
    const bool ok = MessageDao::deleteMessageByTime(day, clearedSessionId());
    TabRefresh::setNeeded(true);
    // The store's real outcome is reported.
    showAlertHUD(ok ? done : QStringLiteral("清除消息失败！"), 140);
}

void PublicInforDetailViewController::clearAll()
{
    const QString sessionId = clearedSessionId();
    const bool sessionGone = MessageSessionDao::deleteMessageSession(sessionId);
    const bool messagesGone = MessageDao::deleteMessageBysessionId(sessionId);
    TabRefresh::setNeeded(true);
    showAlertHUD(sessionGone && messagesGone ? QStringLiteral("清除所有消息成功！") : QStringLiteral("清除消息失败！"),
                140);
    NotificationCenter::defaultCenter().post(BroadcastNames::kPublicAttention);
}

void PublicInforDetailViewController::actionSheetClickedButtonAtIndex(int index)
{
    const QDateTime now = Clock::now();
    switch (index) {
    case 0:
        clearBefore(weekCutOff(now), QStringLiteral("清除一周前消息成功！"));
        break;
    case 1:
        clearBefore(monthCutOff(now), QStringLiteral("清除一月前消息成功！"));
        break;
    case 2:
        clearAll();
        break;
    default:
        break;
    }
}

void PublicInforDetailViewController::attentionBtn()
{
    if (!m_publicaccount)
        return;
    const bool followed = m_publicaccount->isSubscribeStatus();
    if (!followed && !DebugFollowRule::currentUserMayFollow(*m_publicaccount))
        return;
    CommandRoad road = followed ? PublicRoads::unfollow(appId(), clearedSessionId()) : PublicRoads::follow(appId(), false);
    const QString command = road.command();
    ScreenRequest(this, std::move(road))
        .busy(this)
        .replied([command](const ScreenRequest::Reply &reply) {
            qCInfo(lcUi).noquote() << command << dataText(reply.data);
        })
        .done([this, followed](const QVariant &) {
            if (m_publicaccount) {
                if (followed)
                    m_publicaccount->setIsHomeApp(false);
                else
                    m_publicaccount->setPublicIsReceive(true);
                m_publicaccount->setPublicSubscribeStatus(!followed);
            }
            auto *alert = new AlertView(QStringLiteral("提示"),
                                        followed ? QStringLiteral("取消关注成功！") : QStringLiteral("关注成功！"),
                                        QStringLiteral("确定"), {},
                                        [this](ChoiceDialog *, int index) { alertViewClickedButtonAtIndex(index); });
            alert->show(this);
        })
        .send();
}

void PublicInforDetailViewController::alertViewClickedButtonAtIndex(int)
{
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(true);
}

void PublicInforDetailViewController::showAlertHUD(const QString &text, qreal frameWidth)
{
    NoticeOverlay::Options options;
    options.width = frameWidth;
    options.duration = 1.0;
    options.fadeSeconds = 0.5;
    NoticeOverlay::show(this, text, QPointF(width() / 2.0, height() / 2.0 + 202), options);
}
