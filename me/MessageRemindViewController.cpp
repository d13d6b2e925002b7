/*
 * Shows three switches for sound, vibration and picture downloads, and writes them to the user
 * settings as soon as one changes, with no save button. viewDidLoad() builds the rows, connects
 * the switches and then sets them from the stored values. The one handler, switchBtn(), doesn't
 * ask which switch moved but reads all of them, so it needs every row built.
 */
#include "me/MessageRemindViewController.h"

#include "data/UserSettings.h"
#include "platform/DeviceMetrics.h"
#include "platform/Switch.h"

#include <QLabel>

namespace {
constexpr int kPanelHeight = 40;
constexpr int kPanelGap = 10;
}

MessageRemindViewController::MessageRemindViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void MessageRemindViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("消息提醒"), true);
    setStyleSheet(QStringLiteral("MessageRemindViewController { background: rgb(236,235,243); } "
                                 "#remindPanel { background: white; border-radius: 5px; }"));
    const int W = int(DeviceMetrics::screenSize().width());
    const bool above = DeviceMetrics::isAboveSeven();
    int y = DeviceMetrics::topBarHeight() + 20;
    // Each row names the member its switch goes into. The last text is longer, hence its label
    // width of 200 instead of 120.
    const struct
    {
        const char *label;
        int labelWidth;
        Switch **field;
    } rows[] = {{"声音提醒", 120, &m_voice}, {"震动提醒", 120, &m_vibration}, {"WIFI连接下才下载图片", 200, &m_picture}};
    for (const auto &row : rows) {
        auto *panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("remindPanel"));
        panel->setAttribute(Qt::WA_StyledBackground, true);
        panel->setGeometry(10, y, W - 20, kPanelHeight);
        auto *label = new QLabel(QString::fromUtf8(row.label), panel);
        label->setGeometry(10, 9, row.labelWidth, 21);
        label->setStyleSheet(QStringLiteral("color: rgb(51,51,51); background: transparent; font-size: 15px;"));
        auto *toggle = new Switch(panel);
        // The panel is W - 20 wide, so x = W - 80 leaves 60 for the switch and its right margin,
        // and W - 100 leaves 80.
        toggle->move(W - 100 + (above ? 20 : 0), 5);
        connect(toggle, &Switch::valueChanged, this, [this] { switchBtn(); });
        *row.field = toggle;
        panel->show();
        // The 40-high panels start 50 apart: 20, 70 and 120 below the top bar.
        y += kPanelHeight + kPanelGap;
    }
    m_voice->setOn(UserSettings::soundOn());
    m_vibration->setOn(UserSettings::vibrateOn());
    m_picture->setOn(UserSettings::picturesOnlyOverWifi());
}

void MessageRemindViewController::switchBtn()
{
    UserSettings::setSoundOn(m_voice->isOn());
    UserSettings::setVibrateOn(m_vibration->isOn());
    UserSettings::setPicturesOnlyOverWifi(m_picture->isOn());
}
