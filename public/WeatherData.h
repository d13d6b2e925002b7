#pragma once

#include "data/store/ORMRecord.h"

#include <QString>
#include <QVariantMap>

// The weather of one city as the home page shows it, read from the stored
// "WeatherData" dictionary; never stored itself. A missing or empty value reads "--".
class WeatherData : public ORMRecord
{
public:
    WeatherData() = default;
    // Fills every field but the day wind direction and the two wind strengths.
    explicit WeatherData(const QVariantMap &data);

    // The text, or "--" when it is missing or empty.
    static QString setValue(const QVariant &value);

    QString publishDate() const { return m_publishDate; }
    QString nightWeather() const { return m_nightWeather; }
    QString dayWeather() const { return m_dayWeather; }
    QString lTemp() const { return m_lTemp; }
    QString hTemp() const { return m_hTemp; }
    QString nightWindd() const { return m_nightWindd; }
    QString dayWindd() const { return m_dayWindd; }
    QString nightWind() const { return m_nightWind; }
    QString dayWind() const { return m_dayWind; }
    QString rise() const { return m_rise; }
    QString sunset() const { return m_sunset; }
    QString wind() const { return m_wind; }
    QString weather() const { return m_weather; }
    QString temp() const { return m_temp; }
    QString windd() const { return m_windd; }
    QString city() const { return m_city; }
    QString weatherPic() const { return m_weatherPic; }

private:
    QString m_publishDate, m_nightWeather, m_dayWeather, m_lTemp, m_hTemp, m_nightWindd, m_dayWindd, m_nightWind,
        m_dayWind, m_rise, m_sunset, m_wind, m_weather, m_temp, m_windd, m_city, m_weatherPic;
};
