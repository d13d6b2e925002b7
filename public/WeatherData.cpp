/*
 * Turns a loosely typed dictionary into display texts, passing each value it reads through
 * setValue so that views need no checks of their own.
 */
#include "public/WeatherData.h"

#include "base/JsonText.h"

// The three fields not read here stay empty strings; they do not become "--".
WeatherData::WeatherData(const QVariantMap &data)
{
    const auto field = [&data](const char *key) { return setValue(data.value(QLatin1String(key))); };
    m_publishDate = field("publishDate");
    m_nightWeather = field("nightWeather");
    m_dayWeather = field("dayWeather");
    m_lTemp = field("lTemp");
    m_hTemp = field("hTemp");
    m_nightWindd = field("nightWindd");
    m_rise = field("rise");
    m_sunset = field("sunset");
    m_wind = field("wind");
    m_weather = field("weather");
    m_temp = field("temp");
    m_windd = field("windd");
    m_city = field("city");
    m_weatherPic = field("weatherPic");
}

QString WeatherData::setValue(const QVariant &value)
{
    // A value that has no text form is treated like an empty one.
    const QString text = JsonText::textOf(value).value_or(QString());
    return text.isEmpty() ? QStringLiteral("--") : text;
}
