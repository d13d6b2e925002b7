#include "widgets/chat/CellPictures.h"

#include "data/FileAddress.h"
#include "platform/ImageLoader.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"

#include <QCache>
#include <QFileInfo>
#include <QImageReader>

namespace {
// Local pictures are read at most this many pixels across (a 134-point picture on a
// screen of twice the density), and this many are kept decoded.
constexpr int kLocalPictureSide = 268;
constexpr int kLocalPicturesKept = 32;
} // namespace

const QString &CellPictures::placeholderName()
{
    static const QString name = QStringLiteral("empty_photo");
    return name;
}

void CellPictures::showServerPicture(ImageView *view, const QString &path)
{
    if (!view)
        return;
    if (path.isEmpty()) {
        ImageLoader::sharedManager().cancelImageForView(view);
        view->setImage(ImageNamed::image(placeholderName()));
        return;
    }
    ImageLoader::sharedManager().setImageWithURL(view, FileAddress::absoluteUrl(path), placeholderName());
}

void CellPictures::showLocalPicture(ImageView *view, const QString &path)
{
    if (!view)
        return;
    ImageLoader::sharedManager().cancelImageForView(view);
    static QCache<QString, QImage> kept(kLocalPicturesKept);
    const QFileInfo info(path);
    // A file written again under the same name is read again.
    const QString key = path + QLatin1Char('|') + QString::number(info.lastModified().toMSecsSinceEpoch());
    if (const QImage *image = kept.object(key)) {
        view->setImage(*image);
        return;
    }
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize natural = reader.size();
    if (natural.isValid() && (natural.width() > kLocalPictureSide || natural.height() > kLocalPictureSide))
        reader.setScaledSize(natural.scaled(kLocalPictureSide, kLocalPictureSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    if (image.isNull()) {
        view->setImage(ImageNamed::image(placeholderName()));
        return;
    }
    kept.insert(key, new QImage(image));
    view->setImage(image);
}
