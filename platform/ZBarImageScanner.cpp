/*
 * Finds codes in a picture by turning it into tightly packed grey bytes and running zbar over
 * them. The zbar scanner is set up once in the constructor and reused for each scan.
 */
#include "platform/ZBarImageScanner.h"

#include <zbar.h>

#include <cstring>

// Held by pointer so that users of the header need not include zbar's.
struct ZBarImageScanner::Private
{
    zbar::ImageScanner scanner;
};

ZBarImageScanner::ZBarImageScanner()
    : d(new Private)
{
    // The symbologies keep zbar's defaults; only the densities are set, explicitly,
    // because zbar's own default is to scan every line.
    d->scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_X_DENSITY, kDensity);
    d->scanner.set_config(zbar::ZBAR_NONE, zbar::ZBAR_CFG_Y_DENSITY, kDensity);
}

ZBarImageScanner::~ZBarImageScanner()
{
    delete d;
}

QByteArray ZBarImageScanner::y800(const QImage &picture)
{
    if (picture.isNull())
        return {};
    const QImage grey = picture.format() == QImage::Format_Grayscale8
        ? picture
        : picture.convertToFormat(QImage::Format_Grayscale8);
    const int width = grey.width();
    const int height = grey.height();
    // Rows are copied one by one to drop Qt's padding: a picture 5 wide and 2 high takes 10 bytes
    // here, though Qt stores 8 a row.
    QByteArray bytes(qsizetype(width) * height, Qt::Uninitialized);
    for (int y = 0; y < height; ++y)
        std::memcpy(bytes.data() + qsizetype(y) * width, grey.constScanLine(y), size_t(width));
    return bytes;
}

QList<ZBarSymbol> ZBarImageScanner::scanImage(const QImage &picture)
{
    QList<ZBarSymbol> symbols;
    const QByteArray grey = y800(picture);
    if (grey.isEmpty())
        return symbols;
    // zbar reads the bytes in place; they outlive the image below.
    zbar::Image image(unsigned(picture.width()), unsigned(picture.height()), "Y800", grey.constData(),
                      static_cast<unsigned long>(grey.size()));
    // Zero means no code and a negative result an error; both give an empty list.
    if (d->scanner.scan(image) <= 0)
        return symbols;
    for (zbar::Image::SymbolIterator s = image.symbol_begin(); s != image.symbol_end(); ++s) {
        const std::string data = s->get_data();
        // The length is passed along, so a zero byte does not cut the text.
        symbols.append({QString::fromStdString(s->get_type_name()),
                        QString::fromUtf8(data.data(), qsizetype(data.size()))});
    }
    return symbols;
}
