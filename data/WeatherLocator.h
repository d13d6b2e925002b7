#pragma once

#include "data/SignInStamp.h"

#include <QMutex>
#include <QObject>
#include <QString>

#include <functional>

class DataEngine;
class HubSignIn;
class LocationService;
class ReverseGeocoder;

// Location and weather: one position fix at each check-in, its city found by the
// geocoder, and that city's weather ("queryWeather") kept as "WeatherData" and
// announced with "WeatherChangeBroadcast". Without a fix or a city it asks for the
// default city's; "WeatherRefreshBroadcast" starts the fix again. A fix belongs to the
// sign-in of its check-in: what it finds after that sign-in has ended asks nothing.
class WeatherLocator : public QObject
{
    Q_OBJECT
public:
    // A child of the hub, whose thread it shares.
    WeatherLocator(DataEngine *hub, HubSignIn &signIn);

    QString defaultCity() const;
    void setDefaultCity(const QString &city);
    // Starts one position fix with a new location service and geocoder.
    void startLocating();
    // Starts the current location service again (none before the first check-in, nor
    // after stop()).
    void locateAgain();
    // The sign-in ends: the fix under way and its city search go, unanswered.
    void stop();
    void askWeather(const QString &city);
    // Makes the geocoder of every later fix (tests put a fake in).
    void setGeocoderFactory(std::function<ReverseGeocoder *(QObject *parent)> factory);

private:
    void didUpdateUserLocation(double latitude, double longitude);
    void didFailToLocateUser(const QString &error);
    void onGetReverseGeoCodeResult(double latitude, double longitude, const QString &city, int error);
    // Whether the sign-in of the fix lasts (logged, naming the step, when not).
    bool fixStillWanted(const char *step) const;

    DataEngine *m_hub;
    HubSignIn &m_signIn;
    mutable QMutex m_mutex; // the default city
    QString m_defaultCity = QStringLiteral("长沙");
    LocationService *m_location = nullptr;
    ReverseGeocoder *m_geocoder = nullptr;
    SignInStamp m_fixSignIn; // the sign-in of the check-in that started the fix
    std::function<ReverseGeocoder *(QObject *)> m_geocoderFactory;
};
