/*
 * Finds the nearest city by measuring the distance to every row of a fixed table, and reports it
 * through a signal. reverseGeoCode does the lookup at once through nearestCity and posts only the
 * answer to the event loop. No state is kept between calls.
 */
#include "base/ReverseGeocoder.h"

#include <QTimer>

#include <cmath>

namespace {
struct City
{
    const char *name;
    double latitude;
    double longitude;
};

// City centres; a position is given the nearest one.
const City kCities[] = {
    {"北京", 39.9042, 116.4074},   {"上海", 31.2304, 121.4737},   {"天津", 39.3434, 117.3616},
    {"重庆", 29.5630, 106.5516},   {"广州", 23.1291, 113.2644},   {"深圳", 22.5431, 114.0579},
    {"武汉", 30.5928, 114.3055},   {"长沙", 28.2282, 112.9388},   {"株洲", 27.8274, 113.1340},
    {"湘潭", 27.8297, 112.9441},   {"岳阳", 29.3570, 113.1290},   {"衡阳", 26.8968, 112.5720},
    {"常德", 29.0317, 111.6985},   {"南京", 32.0603, 118.7969},   {"杭州", 30.2741, 120.1551},
    {"成都", 30.5728, 104.0668},   {"西安", 34.3416, 108.9398},   {"郑州", 34.7466, 113.6254},
    {"沈阳", 41.8057, 123.4315},   {"哈尔滨", 45.8038, 126.5350}, {"长春", 43.8171, 125.3235},
    {"济南", 36.6512, 117.1201},   {"青岛", 36.0671, 120.3826},   {"合肥", 31.8206, 117.2272},
    {"南昌", 28.6829, 115.8582},   {"福州", 26.0745, 119.2965},   {"厦门", 24.4798, 118.0894},
    {"昆明", 24.8801, 102.8329},   {"贵阳", 26.6470, 106.6302},   {"南宁", 22.8170, 108.3665},
    {"海口", 20.0440, 110.1999},   {"兰州", 36.0611, 103.8343},   {"西宁", 36.6171, 101.7782},
    {"银川", 38.4872, 106.2309},   {"呼和浩特", 40.8424, 111.7492}, {"乌鲁木齐", 43.8256, 87.6168},
    {"拉萨", 29.6520, 91.1721},    {"太原", 37.8706, 112.5489},   {"石家庄", 38.0428, 114.5149},
};

// Beyond this distance from every centre the position has no city of the table.
constexpr double kReachKm = 300.0;

// Great-circle distance in kilometres by the haversine formula, from degrees. One degree of
// latitude along a meridian gives about 111.2.
double distanceKm(double lat1, double lon1, double lat2, double lon2)
{
    constexpr double kEarthKm = 6371.0;
    constexpr double kRad = M_PI / 180.0;
    const double dLat = (lat2 - lat1) * kRad;
    const double dLon = (lon2 - lon1) * kRad;
    const double a = std::sin(dLat / 2) * std::sin(dLat / 2)
                     + std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLon / 2) * std::sin(dLon / 2);
    // Rounding can push a just above 1, where asin would give NaN.
    return 2 * kEarthKm * std::asin(std::sqrt(std::min(1.0, a)));
}
}

ReverseGeocoder::ReverseGeocoder(QObject *parent) : QObject(parent) {}

QString ReverseGeocoder::nearestCity(double latitude, double longitude)
{
    if (!std::isfinite(latitude) || !std::isfinite(longitude))
        return QString();
    const City *best = nullptr;
    // Starting at the reach lets one comparison do both jobs: a centre must be within 300 km and
    // no farther than the best so far. For 28.0, 113.0 长沙 sets about 26 km, 株洲 lowers it to 23 and
    // 湘潭 wins with 20. On a tie the later row wins.
    double bestKm = kReachKm;
    for (const City &city : kCities) {
        const double km = distanceKm(latitude, longitude, city.latitude, city.longitude);
        if (km <= bestKm) {
            bestKm = km;
            best = &city;
        }
    }
    return best ? QString::fromUtf8(best->name) : QString();
}

bool ReverseGeocoder::reverseGeoCode(double latitude, double longitude)
{
    const QString city = nearestCity(latitude, longitude);
    // The zero timer lets the caller return before the signal is emitted, and needs a running
    // event loop. With this as context, the call is dropped if the geocoder is destroyed first.
    QTimer::singleShot(0, this, [this, latitude, longitude, city] {
        emit onGetReverseGeoCodeResult(latitude, longitude, city, city.isEmpty() ? 1 : 0);
    });
    return true;
}
