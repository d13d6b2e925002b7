#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

// One code found in a picture: zbar's name of its symbology ("QR-Code", "EAN-13" ...)
// and its data, read as UTF-8 text (zbar hands QR data over converted to UTF-8).
struct ZBarSymbol
{
    QString typeName;
    QString data;
};

// zbar's image scanner as the scan screen runs it: every symbology zbar enables by
// default (QR codes among them), a scan density of 3 along both axes, no crop. It
// reads "Y800" grey pictures; any picture is converted to that first. A scanner is
// used by one thread at a time; scanning is a few milliseconds for a camera frame.
class ZBarImageScanner
{
public:
    // Every third line is scanned, across and down.
    static constexpr int kDensity = 3;

    ZBarImageScanner();
    ~ZBarImageScanner();
    ZBarImageScanner(const ZBarImageScanner &) = delete;
    ZBarImageScanner &operator=(const ZBarImageScanner &) = delete;

    // The codes found, in the order zbar lists them; none for a null picture.
    QList<ZBarSymbol> scanImage(const QImage &picture);

    // The picture as "Y800": one grey byte a pixel, rows back to back. Qt pads each row
    // of a grey picture to four bytes, which zbar would read as pixels of the next row.
    static QByteArray y800(const QImage &picture);

private:
    struct Private;
    Private *d;
};

Q_DECLARE_METATYPE(ZBarSymbol)
