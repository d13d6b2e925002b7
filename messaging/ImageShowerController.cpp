/*
 * Shows one picture full screen in a zooming scroll view and saves it to the photo album on
 * request. The views are built first, and then the address given to setFilePath is read once, so
 * it has to be set before viewDidLoad runs. A web address goes through the shared image loader and
 * a local path is read on the spot; both end in pictureLoaded, which replaces the placeholder and
 * reveals the save button. A save takes its picture from the image view, and the album's answer
 * comes back as a short notice.
 */
#include "messaging/ImageShowerController.h"

#include "base/AppPaths.h"
#include "data/DataEngine.h"
#include "platform/DeviceMetrics.h"
#include "platform/ImageLoader.h"
#include "platform/ImageMultiFormat.h"
#include "platform/ImageNamed.h"
#include "platform/ImageView.h"
#include "platform/PhotoAlbum.h"
#include "platform/ScrollView.h"
#include "platform/UiLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QUrl>

namespace {
constexpr qreal kMinimumZoom = 0.2;
constexpr qreal kMaximumZoom = 5.0;
}

ImageShowerController::ImageShowerController(QWidget *parent)
    : BaseViewController(parent)
{
}

void ImageShowerController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    addTitleBarWithBackBtn(QStringLiteral("图片详情"), true);

    const int w = int(DeviceMetrics::screenSize().width());
    // The image view below gets this same size, so at scale 1 the picture is fitted to the visible
    // area: a screen 568 high gives 504.
    const int contentHeight = height() - 44 - 20;
    m_scrollView = new ScrollView(this);
    m_scrollView->setGeometry(0, DeviceMetrics::topBarHeight(), w, contentHeight);
    // A widget fills itself with its palette's Window colour only when this is on, so the white
    // set below depends on it.
    m_scrollView->setAutoFillBackground(true);
    QPalette palette = m_scrollView->palette();
    palette.setColor(QPalette::Window, Qt::white);
    m_scrollView->setPalette(palette);
    m_scrollView->setMinimumZoomScale(kMinimumZoom);
    m_scrollView->setMaximumZoomScale(kMaximumZoom);

    m_saveButton = new QPushButton(QStringLiteral("保存至相册"), titlebar());
    m_saveButton->setObjectName(QStringLiteral("btnStorePhoto"));
    // Placed from the right edge: on a screen 320 wide the button runs from 235 to 310, leaving 10
    // free.
    m_saveButton->setGeometry(w - 85, DeviceMetrics::isAboveSeven() ? 25 : 5, 75, 30);
    QFont font = m_saveButton->font();
    font.setPixelSize(13);
    font.setBold(true);
    m_saveButton->setFont(font);
    m_saveButton->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; border-image: url(:/images/btntop_right_over.svg) 10 10 10 10 stretch stretch; }"
        "QPushButton:pressed { border-image: url(:/images/btntop_right_over_press.svg) 10 10 10 10 stretch stretch; }"));
    // The save runs the moment the finger lands.
    connect(m_saveButton, &QPushButton::pressed, this, &ImageShowerController::storePhoto);
    // Hidden until pictureLoaded has a real picture, so a press cannot save the placeholder.
    m_saveButton->setHidden(true);

    m_imageView = new ImageView(m_scrollView->contentView());
    m_imageView->setGeometry(0, 0, w, contentHeight);
    m_imageView->setContentMode(ImageView::ScaleAspectFit);
    // Has to follow the creation of m_imageView, which is what viewForZoomingInScrollView returns.
    m_scrollView->setZoomingView(viewForZoomingInScrollView(m_scrollView));
    // Made while the screen is being shown, so it is shown by hand.
    m_scrollView->show();

    // Comes last because a local file reaches pictureLoaded before this call returns, and that
    // needs both the image view and the save button.
    loadPicture();
}

QWidget *ImageShowerController::viewForZoomingInScrollView(ScrollView *scrollView) const
{
    Q_UNUSED(scrollView)
    return m_imageView;
}

bool ImageShowerController::isShowableLocalPath(const QString &path)
{
    // A relative path would be resolved against the process's working directory, so it is refused
    // outright.
    if (path.isEmpty() || QDir::isRelativePath(path))
        return false;
    // Both sides canonical, so ".." and links cannot lead out of the folder.
    const QString file = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(AppPaths::documentsFolder()).canonicalFilePath();
    // A canonical path is empty when the file does not exist. The added slash keeps out sibling
    // folders: with the folder "/a/docs", "/a/docs2/x.png" does not match.
    return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'))
        && QFileInfo(file).isFile();
}

void ImageShowerController::loadPicture()
{
    m_imageView->setImage(ImageNamed::image(QStringLiteral("empty_photo")));
    const QString address = m_filePath.trimmed();
    const QString scheme = QUrl(address).scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // The load can finish after the screen is gone; the guard is then null and the picture is
        // dropped.
        QPointer<ImageShowerController> guard(this);
        ImageLoader::sharedManager().loadImage(address, [guard](const QImage &image, bool) {
            if (guard)
                guard->pictureLoaded(image);
        });
        return;
    }
    // A picture this phone sent: a plain path of a file in the documents folder.
    if (!address.isEmpty() && !address.contains(QLatin1String("://")) && isShowableLocalPath(address)) {
        // A file that cannot be opened or decoded leaves the placeholder in place, with the save
        // button still hidden.
        QFile file(address);
        if (file.open(QIODevice::ReadOnly)) {
            if (const auto image = ImageMultiFormat::imageWithData(file.readAll()))
                pictureLoaded(*image);
        }
        return;
    }
    qCInfo(lcUi) << "picture address not shown";
}

void ImageShowerController::pictureLoaded(const QImage &image)
{
    // A failed load leaves the placeholder and no save button.
    if (image.isNull())
        return;
    m_imageView->setImage(image);
    m_saveButton->setHidden(false);
}

void ImageShowerController::storePhoto()
{
    // The callback carries this copy, so the answer refers to the picture that was saved whatever
    // the view shows by then.
    const QImage picture = m_imageView->image();
    QPointer<ImageShowerController> guard(this);
    PhotoAlbum::saveImage(picture, this, [guard, picture](bool saved, const QString &error) {
        if (guard)
            guard->image(picture, saved ? std::nullopt : std::optional<QString>(error));
    });
}

// Only the presence of an error counts: its text is not shown, and an empty error string still
// means failure.
void ImageShowerController::image(const QImage &image, const std::optional<QString> &error)
{
    Q_UNUSED(image)
    showAlertHUD(error ? QStringLiteral("保存失败！") : QStringLiteral("保存成功！"));
}
