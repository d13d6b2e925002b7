/*
 * Turns a check-in into stored weather in three asynchronous steps: position, city name, weather
 * request. startLocating connects a fresh location service and geocoder to the handlers, and each
 * path that is not dropped ends in askWeather. A handler tests the sender first and the sign-in
 * second, because an answer may come after stop() or a restart. The mutex covers the default city
 * alone; the other members are used without a lock.
 */
#include "data/WeatherLocator.h"

#include "base/BroadcastNames.h"
#include "base/LocationService.h"
#include "base/NotificationCenter.h"
#include "base/ReverseGeocoder.h"
#include "base/UserDefaults.h"
#include "data/DataEngine.h"
#include "data/DataLog.h"
#include "data/HubSignIn.h"
#include "data/SettingsKeys.h"

WeatherLocator::WeatherLocator(DataEngine *hub, HubSignIn &signIn) : QObject(hub), m_hub(hub), m_signIn(signIn)
{
    NotificationCenter::defaultCenter().addObserver(
        this, BroadcastNames::kWeatherRefresh, [this](const Notification &) { locateAgain(); });
}

QString WeatherLocator::defaultCity() const
{
    QMutexLocker lock(&m_mutex);
    return m_defaultCity;
}

void WeatherLocator::setDefaultCity(const QString &city)
{
    QMutexLocker lock(&m_mutex);
    m_defaultCity = city;
}

void WeatherLocator::setGeocoderFactory(std::function<ReverseGeocoder *(QObject *)> factory)
{
    m_geocoderFactory = std::move(factory);
}

void WeatherLocator::startLocating()
{
    // Each check-in replaces the pair and starts one fix.
    stop();
    // Taken before the service starts, so that even a quick answer is compared with the sign-in of
    // this check-in.
    m_fixSignIn = m_signIn.current();
    m_location = new LocationService(this);
    m_geocoder = m_geocoderFactory ? m_geocoderFactory(this) : new ReverseGeocoder(this);
    connect(m_location, &LocationService::didUpdateUserLocation, this, &WeatherLocator::didUpdateUserLocation);
    connect(m_location, &LocationService::didFailToLocateUser, this, &WeatherLocator::didFailToLocateUser);
    connect(m_geocoder, &ReverseGeocoder::onGetReverseGeoCodeResult, this, &WeatherLocator::onGetReverseGeoCodeResult);
    // Started last: with the connections in place, an answer sent from inside start() still
    // reaches its handler.
    m_location->start();
}

void WeatherLocator::stop()
{
    // What a replaced pair still sends is told apart by its sender, and dropped.
    if (m_location) {
        m_location->stop();
        // The handlers call stop() too, while this object may still be emitting the signal that
        // called them, so it must not be deleted on the spot. The cleared pointer makes later
        // signals fail the sender test.
        m_location->deleteLater();
        m_location = nullptr;
    }
    if (m_geocoder) {
        m_geocoder->deleteLater();
        m_geocoder = nullptr;
    }
}

bool WeatherLocator::fixStillWanted(const char *step) const
{
    return m_signIn.stillCurrent(m_fixSignIn, step);
}

void WeatherLocator::didUpdateUserLocation(double latitude, double longitude)
{
    qCInfo(lcData, "didUpdateUserLocation lat %f,long %f", latitude, longitude);
    // After stop() m_location is null, which no real sender equals, so the uses of the pair below
    // find both objects present.
    if (sender() != m_location)
        return; // a fix of a replaced service
    if (!fixStillWanted("position fix")) {
        stop();
        return;
    }
    m_location->stop(); // one fix per start
    // A false return is taken as the end of the search: the empty city makes askWeather use the
    // default one.
    if (!m_geocoder->reverseGeoCode(latitude, longitude)) {
        qCInfo(lcData) << "反geo检索发送失败";
        askWeather(QString());
    } else {
        qCInfo(lcData) << "反geo检索发送成功";
    }
}

void WeatherLocator::didFailToLocateUser(const QString &error)
{
    qCInfo(lcData).noquote() << QStringLiteral("location error:%1").arg(error);
    if (sender() != m_location)
        return;
    if (!fixStillWanted("position fix")) {
        stop();
        return;
    }
    // The service is stopped but kept, so locateAgain can start it again.
    m_location->stop();
    askWeather(QString());
}

void WeatherLocator::onGetReverseGeoCodeResult(double latitude, double longitude, const QString &city, int error)
{
    if (sender() != m_geocoder)
        return;
    if (!fixStillWanted("city search")) {
        stop();
        return;
    }
    QString asked = city;
    if (error == 0) {
        qCInfo(lcData).noquote() << QStringLiteral("反向地理编码:%1-%2\n%3")
                                        .arg(latitude, 0, 'f', 6)
                                        .arg(longitude, 0, 'f', 6)
                                        .arg(city);
        qCInfo(lcData).noquote() << QStringLiteral("onGetReverseGeoCodeResult error 城市：%1").arg(city);
    }
    // An error outranks a city that came with it: error 1 with a city still asks for the default
    // city, as does error 0 with an empty one.
    if (error != 0 || asked.isEmpty())
        asked = defaultCity();
    askWeather(asked);
}

void WeatherLocator::askWeather(const QString &city)
{
    // Settled once for both the request and the stored result, so a default city changed while the
    // request is out cannot mislabel the weather.
    const QString asked = city.isEmpty() ? defaultCity() : city;
    qCInfo(lcData).noquote() << QStringLiteral("城市：%1").arg(asked);
    // A stamp of its own, not m_fixSignIn, since callers may ask for weather without any fix.
    const SignInStamp signIn = m_signIn.current();
    m_hub->serverCall(QStringLiteral("queryWeather"), QVariantMap{{QStringLiteral("cityName"), asked}},
        [this, signIn, asked](
            bool success, int, const std::optional<QString> &, const QVariant &data, const QVariantMap &) {
            if (!success || !data.isValid() || data.isNull())
                return; // a failed reply keeps the earlier weather
            if (!m_signIn.stillCurrent(signIn, "queryWeather"))
                return;
            QVariantMap weather = data.toMap().value(QStringLiteral("weather")).toMap();
            weather.insert(QStringLiteral("city"), asked);
            UserDefaults::standard().setValue(SettingsKeys::kWeatherData, weather);
            // Posted after the value is stored, so an observer that reads it on this broadcast
            // finds the new weather.
            NotificationCenter::defaultCenter().post(BroadcastNames::kWeatherChange);
        });
}

void WeatherLocator::locateAgain()
{
    qCInfo(lcData) << "接收重新定位消息";
    // The same service, geocoder and connections are used again, under the sign-in stamp
    // startLocating took; it is not renewed here.
    if (m_location)
        m_location->start(); // before the first check-in there is none
}
