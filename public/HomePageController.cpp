#include "public/HomePageController.h"

#include "data/DataEngine.h"
#include "platform/DeviceMetrics.h"
#include "platform/NotificationCenter.h"
#include "platform/PlainLabel.h"
#include "platform/UserDefaults.h"

#include <QLabel>
#include <QTimer>

HomePageController::HomePageController(QWidget *parent)
    : BaseViewController(parent)
{
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("WeatherChangeBroadcast"),
                                                    [this](const Notification &n) { dealWeatherChangeNotifier(n); });
}

void HomePageController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("HomePageController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("首页"), false);
    addHeadImage();
    const int top = DeviceMetrics::topBarHeight();
    m_weather = new PlainLabel(this);
    m_weather->setObjectName(QStringLiteral("weather"));
    m_weather->setGeometry(0, top, width(), 90);
    m_weather->setAlignment(Qt::AlignCenter);
    m_weather->setStyleSheet(QStringLiteral("#weather { background: rgb(255,244,232); color: rgb(236,109,0); font-size: 18px; }"));
    m_weather->show();
    m_workState = new PlainLabel(this);
    m_workState->setGeometry(15, top + 100, width() - 30, 30);
    m_workState->setStyleSheet(QStringLiteral("color: rgb(111,111,111);"));
    m_workState->show();
    dealWeatherChangeNotifier(Notification{});
    LoadApps();

    m_weatherTimer = new QTimer(this);
    m_weatherTimer->setInterval(kWeatherRefreshMs);
    connect(m_weatherTimer, &QTimer::timeout, this, &HomePageController::refreshWeatherDataMsg);
    m_weatherTimer->start();
}

void HomePageController::LoadApps()
{
    refreshImagehead();
    if (m_workState) {
        const QVariant state = DataEngine::getInstance()->getGlobalVar(QStringLiteral("LOGIN_USER_WORKSTATUS"));
        m_workState->setText(state.isValid() ? state.toString() : QString());
    }
}

void HomePageController::refreshWeatherDataMsg()
{
    NotificationCenter::defaultCenter().post(QStringLiteral("WeatherRefreshBroadcast"));
}

void HomePageController::dealWeatherChangeNotifier(const Notification &)
{
    if (!m_weather)
        return;
    const QVariantMap weather = UserDefaults::standard().value(QStringLiteral("WeatherData")).toMap();
    const QString city = weather.value(QStringLiteral("city")).toString();
    m_weather->setText(city.isEmpty() ? QStringLiteral("天气") : city);
}
