#pragma once

#include <QObject>
#include <QString>

// Turns a position into a city name. search() answers at once whether the search
// could be sent; the result follows later with an error code, 0 meaning success.
// This one answers from a built-in table of Chinese cities by nearest centre;
// another geocoder (a web service, a test's fake) derives from it.
class ReverseGeocoder : public QObject
{
    Q_OBJECT
public:
    explicit ReverseGeocoder(QObject *parent = nullptr);

    virtual bool reverseGeoCode(double latitude, double longitude);

    // The nearest city of the table within reach, or an empty text.
    static QString nearestCity(double latitude, double longitude);

signals:
    void onGetReverseGeoCodeResult(double latitude, double longitude, const QString &city, int error);
};
