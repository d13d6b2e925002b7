/*
 * Lets the user choose a picture from a file dialog or take one with the camera, and reports the
 * outcome by signal. present() opens the dialog or the camera panel, whose callbacks lead to
 * picked(); that either finishes or puts up the crop panel, and finish() or cancel() closes what
 * is shown before it emits. m_presented guards each of these steps, so a callback that arrives
 * after the end is dropped. m_shown holds the current dialog or panel, which belongs to the window
 * and not to the picker. An injected picture skips the dialog and the panels.
 */
#include "platform/ImagePicker.h"

#include "platform/PhotoAlbum.h"
#include "platform/UiLog.h"

#include <QCamera>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QImageCapture>
#include <QImageReader>
#include <QLocale>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

#include <functional>

namespace {
// Shared by all pickers in the process; a value set stays in force until it is set again.
std::optional<QImage> g_injected;
std::optional<QRect> g_injectedCrop;
std::optional<bool> g_cameraAvailable;
QString g_libraryFolder;

// The bar of buttons along the bottom of a panel.
constexpr int kBarHeight = 60;
// The smallest crop square the user can make, in screen points.
constexpr int kMinCropSide = 40;

// The file list's dates in the application's language. QFileSystemModel writes its
// date column in the system's locale (an English month on an English desktop), while
// the application's dates follow the default locale; the order stays the model's own,
// by the files' times.
class LocalDates : public QIdentityProxyModel
{
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    // Only the displayed text of the date column is replaced. The index belongs to the proxy, so
    // it is mapped to the source before the file model is asked for the time; with another kind of
    // source model the text passes through unchanged.
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role == Qt::DisplayRole && index.column() == kDateColumn) {
            if (const auto *files = qobject_cast<const QFileSystemModel *>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    // QFileSystemModel's columns: name, size, type, date modified.
    static constexpr int kDateColumn = 3;
};

QPushButton *barButton(QWidget *parent, const QString &title)
{
    auto *button = new QPushButton(title, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: white; background: transparent; border: none; font-size: 17px; }"));
    return button;
}

// A full-window panel over the picker's screen, with "取消" on the left of its bottom
// bar and one action on the right.
class PickerPanel : public QWidget
{
public:
    // The buttons are made before show(), because the resize event it sends places them. While
    // this constructor runs, that event reaches this class's resizeEvent and not a subclass's, so
    // a subclass has to lay out its own content in its own constructor. The callbacks are copied
    // into the connections and last as long as those do.
    PickerPanel(QWidget *window, const QString &action, std::function<void()> onAction, std::function<void()> onCancel)
        : QWidget(window)
    {
        setAttribute(Qt::WA_StyledBackground, true);
        setStyleSheet(QStringLiteral("background: black;"));
        m_cancel = barButton(this, QStringLiteral("取消"));
        m_action = barButton(this, action);
        QObject::connect(m_cancel, &QPushButton::clicked, this, [onCancel] { onCancel(); });
        QObject::connect(m_action, &QPushButton::clicked, this, [onAction] { onAction(); });
        setGeometry(window->rect());
        raise();
        show();
    }

protected:
    QRect contentRect() const { return QRect(0, 0, width(), height() - kBarHeight); }
    void resizeEvent(QResizeEvent *) override
    {
        m_cancel->setGeometry(10, height() - kBarHeight, 80, kBarHeight);
        m_action->setGeometry(width() - 90, height() - kBarHeight, 80, kBarHeight);
    }

private:
    QPushButton *m_cancel;
    QPushButton *m_action;
};

// The crop step: the picture fitted to the panel under a square the user drags into
// place (the wheel makes it smaller or larger); "选取" takes what lies inside it.
class CropPanel : public PickerPanel
{
public:
    CropPanel(
        QWidget *window, const QImage &image, std::function<void(const QImage &)> done, std::function<void()> cancel)
        : PickerPanel(
            window, QStringLiteral("选取"), [this, done] { done(ImagePicker::cropImage(m_image, cropInImage())); },
            std::move(cancel))
        , m_image(image)
    {
        setCursor(Qt::SizeAllCursor);
        placeSquare();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        PickerPanel::resizeEvent(event);
        // A resize puts the square back to the largest centred one, dropping the user's placing.
        placeSquare();
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(m_shown, m_image);
        QPainterPath outside;
        outside.addRect(m_shown);
        QPainterPath inside;
        inside.addRect(m_square);
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 140));
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(QRectF(m_square).adjusted(0.5, 0.5, -0.5, -0.5));
    }

    void mousePressEvent(QMouseEvent *event) override { m_last = event->position(); }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const QPointF delta = event->position() - m_last;
        m_last = event->position();
        m_square.translate(delta);
        keepInside();
        update();
    }
    void wheelEvent(QWheelEvent *event) override
    {
        const qreal step = event->angleDelta().y() > 0 ? 10 : -10;
        const qreal limit = qMin(m_shown.width(), m_shown.height());
        // Both limits depend on the shown picture: the square never exceeds its shorter side, and
        // for a picture shown smaller than kMinCropSide the lower bound drops to that side, as
        // qBound needs a minimum no greater than its maximum. With a limit of 200, a square of 195
        // grows to 200, not 205.
        const qreal side = qBound<qreal>(qMin<qreal>(kMinCropSide, limit), m_square.width() + step, limit);
        const QPointF centre = m_square.center();
        m_square = QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side);
        keepInside();
        update();
    }

private:
    // In a 500x660 panel the area is 480x580 after the bar and the margins. A 1000x500 picture is
    // fitted to 480x240 at (10, 180), and the square is 240 wide at (130, 180).
    void placeSquare()
    {
        const QRect area = contentRect().adjusted(10, 10, -10, -10);
        if (m_image.isNull() || area.isEmpty())
            return;
        QSizeF fitted = QSizeF(m_image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        m_shown = QRectF(area.x() + (area.width() - fitted.width()) / 2,
            area.y() + (area.height() - fitted.height()) / 2, fitted.width(), fitted.height());
        const qreal side = qMin(m_shown.width(), m_shown.height());
        m_square = QRectF(m_shown.center().x() - side / 2, m_shown.center().y() - side / 2, side, side);
    }
    // Works by moving alone, which suffices because the square is never made larger than the shown
    // picture.
    void keepInside()
    {
        if (m_square.left() < m_shown.left())
            m_square.moveLeft(m_shown.left());
        if (m_square.top() < m_shown.top())
            m_square.moveTop(m_shown.top());
        if (m_square.right() > m_shown.right())
            m_square.moveRight(m_shown.right());
        if (m_square.bottom() > m_shown.bottom())
            m_square.moveBottom(m_shown.bottom());
    }
    QRect cropInImage() const
    {
        if (m_shown.isEmpty())
            return ImagePicker::centredSquare(m_image.size());
        // From panel points to picture pixels: a 2000x1000 picture shown at 400x200 has scale 5,
        // so a square of 200 lying 100 from its left edge becomes 1000x1000 at (500, 0).
        // toAlignedRect rounds outward, and cropImage clips whatever that adds past the picture's
        // edge.
        const qreal scale = m_image.width() / m_shown.width();
        const QRectF r((m_square.x() - m_shown.x()) * scale, (m_square.y() - m_shown.y()) * scale,
                       m_square.width() * scale, m_square.height() * scale);
        return r.toAlignedRect();
    }

    QImage m_image;
    QRectF m_shown;
    QRectF m_square;
    QPointF m_last;
};

// The camera: a live picture from the default camera; "拍照" takes one still.
class CameraPanel : public PickerPanel
{
public:
    // cancel is copied to the base, not moved, because the error handlers below need it too. The
    // handlers are connected before the camera starts, so an error during the start is heard.
    CameraPanel(QWidget *window, std::function<void(const QImage &)> done, std::function<void()> cancel)
        : PickerPanel(window, QStringLiteral("拍照"), [this] { m_capture.capture(); }, cancel)
        , m_camera(QMediaDevices::defaultVideoInput())
    {
        m_session.setCamera(&m_camera);
        m_session.setImageCapture(&m_capture);
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            m_frame = frame.toImage();
            update();
        });
        QObject::connect(&m_capture, &QImageCapture::imageCaptured, this,
                         [done](int, const QImage &image) { done(image); });
        QObject::connect(&m_capture, &QImageCapture::errorOccurred, this,
                         [cancel](int, QImageCapture::Error, const QString &text) {
                             qCWarning(lcUi) << "camera capture failed:" << text;
                             cancel();
                         });
        QObject::connect(&m_camera, &QCamera::errorOccurred, this, [cancel](QCamera::Error, const QString &text) {
            qCWarning(lcUi) << "camera failed:" << text;
            cancel();
        });
        m_camera.start();
    }
    // Deleting the panel is what turns the camera off; hiding it does not.
    ~CameraPanel() override { m_camera.stop(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        if (m_frame.isNull())
            return;
        const QSizeF fitted = QSizeF(m_frame.size()).scaled(contentRect().size(), Qt::KeepAspectRatio);
        const QRectF target((width() - fitted.width()) / 2, (contentRect().height() - fitted.height()) / 2,
                            fitted.width(), fitted.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, m_frame);
    }

private:
    QMediaCaptureSession m_session;
    QCamera m_camera;
    QImageCapture m_capture;
    QVideoSink m_sink;
    QImage m_frame;
};
} // namespace

ImagePicker::ImagePicker(QObject *parent)
    : QObject(parent)
{
}

// The panel belongs to the window and could outlive the picker, so it is closed here; no signal is
// sent.
ImagePicker::~ImagePicker()
{
    dismiss();
}

bool ImagePicker::isSourceTypeAvailable(SourceType type)
{
    if (type != Camera)
        return true; // the file dialog is always there
    if (g_cameraAvailable)
        return *g_cameraAvailable;
    return !QMediaDevices::videoInputs().isEmpty();
}

void ImagePicker::present(QWidget *over)
{
    if (m_presented)
        return;
    m_window = over ? over->window() : nullptr;
    m_presented = true;
    // Comes before the window check, so an injected picture needs no window. The copies hold the
    // values of this moment even if the injection changes before the timer fires, and the timer
    // keeps the signal from being sent inside present().
    if (g_injected) {
        const QImage picture = *g_injected;
        const std::optional<QRect> crop = g_injectedCrop;
        QTimer::singleShot(0, this, [this, picture, crop] {
            if (!m_presented)
                return;
            if (m_allowsEditing)
                finish(cropImage(picture, crop.value_or(centredSquare(picture.size()))));
            else
                finish(picture);
        });
        return;
    }
    if (!m_window) {
        QTimer::singleShot(0, this, [this] { cancel(); });
        return;
    }
    if (m_source == Camera)
        openCamera(m_window);
    else
        openLibrary(m_window);
}

void ImagePicker::openLibrary(QWidget *window)
{
    auto *dialog = new QFileDialog(window, QStringLiteral("选择图片"), libraryFolder(),
                                   QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    // Qt's own dialog, in the application's language down to its dates: a desktop's
    // native one would follow the desktop's.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The option above must be set first: QFileDialog takes a proxy model only for its own widget
    // dialog.
    dialog->setProxyModel(new LocalDates(dialog));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        QImageReader reader(path);
        // Applies the EXIF orientation, so the crop step works on the upright picture.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // An unreadable file ends the picker as a cancel; there is no separate signal for failure.
        if (image.isNull()) {
            qCWarning(lcUi) << "the chosen picture cannot be read:" << reader.errorString();
            return cancel();
        }
        picked(image);
    });
    connect(dialog, &QFileDialog::rejected, this, [this] { cancel(); });
    m_shown = dialog;
    dialog->open();
}

void ImagePicker::openCamera(QWidget *window)
{
    // The panel's callbacks can outlive the picker, since the panel is the window's child and goes
    // by deleteLater; the guarded pointer turns a late call into nothing.
    QPointer<ImagePicker> self(this);
    m_shown = new CameraPanel(
        window,
        [self](const QImage &image) {
            // Leave the camera's own callback before the panel goes.
            QTimer::singleShot(0, self, [self, image] {
                if (self)
                    self->picked(image);
            });
        },
        [self] {
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->cancel();
            });
        });
}

void ImagePicker::picked(const QImage &image)
{
    if (!m_presented)
        return;
    if (!m_allowsEditing || !m_window)
        return finish(image);
    // The new panel raises itself over the old one, which goes once control is back in the event
    // loop; for the camera panel that also turns the camera off.
    if (m_shown)
        m_shown->deleteLater();
    QPointer<ImagePicker> self(this);
    m_shown = new CropPanel(
        m_window, image,
        [self](const QImage &cropped) {
            if (self)
                self->finish(cropped);
        },
        [self] {
            if (self)
                self->cancel();
        });
}

void ImagePicker::finish(const QImage &image)
{
    if (!m_presented)
        return;
    // Closed before the signal, so a handler sees isPresented() false and can present again at
    // once.
    dismiss();
    emit didFinishPickingImage(image);
}

void ImagePicker::cancel()
{
    if (!m_presented)
        return;
    dismiss();
    emit didCancel();
}

void ImagePicker::dismiss()
{
    // Cleared before the hiding, so a signal set off by closing the dialog finds cancel() and
    // finish() doing nothing.
    m_presented = false;
    if (m_shown) {
        m_shown->hide();
        m_shown->deleteLater();
    }
    m_shown = nullptr;
}

// For a 100x100 picture, a crop of 50x50 at (80, 80) is cut to 20x20 at (80, 80).
QImage ImagePicker::cropImage(const QImage &image, const QRect &crop)
{
    const QRect inside = crop.intersected(image.rect());
    if (inside.isEmpty())
        return image;
    return image.copy(inside);
}

QRect ImagePicker::centredSquare(const QSize &size)
{
    // 300x201 gives a side of 201 at (49, 0); the odd pixel is left over on the right.
    const int side = qMin(size.width(), size.height());
    return QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side);
}

void ImagePicker::setInjectedPicture(const std::optional<QImage> &picture, const std::optional<QRect> &crop)
{
    g_injected = picture;
    g_injectedCrop = crop;
}

void ImagePicker::setCameraAvailable(std::optional<bool> available)
{
    g_cameraAvailable = available;
}

QString ImagePicker::libraryFolder()
{
    if (!g_libraryFolder.isEmpty())
        return g_libraryFolder;
    // The library is the album: pictures saved there can be picked again.
    return PhotoAlbum::albumFolder();
}

void ImagePicker::setLibraryFolder(const QString &folder)
{
    g_libraryFolder = folder;
}
