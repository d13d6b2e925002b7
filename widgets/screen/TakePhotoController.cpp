/*
 * Carries one picture from the picker to a stored JPEG and on to the owner's completion. Starting
 * checks the source and opens a picker, whose signal leads to pickerDidFinish; that copies what
 * the work needs and passes it to the global thread pool. The outcome is queued back to the
 * application object's thread, where the busy overlay goes away and either the completion or a
 * failure notice follows. The type and editing flags are read at the start, the album flag only
 * when a picture arrives.
 */
#include "widgets/screen/TakePhotoController.h"

#include "base/WholeFile.h"
#include "data/DataEngine.h"
#include "platform/ChoiceDialog.h"
#include "platform/ImagePicker.h"
#include "platform/NoticeOverlay.h"
#include "platform/PhotoAlbum.h"
#include "platform/ProgressHUD.h"
#include "platform/UiLog.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QThreadPool>

namespace {
ImagePicker::SourceType sourceFor(qint64 type)
{
    switch (type) {
    case 1:
        return ImagePicker::PhotoLibrary;
    case 2:
        return ImagePicker::SavedPhotosAlbum;
    default:
        return ImagePicker::Camera;
    }
}
}

TakePhotoController::TakePhotoController(QObject *parent)
    : QObject(parent)
{
}

// The queued result returns at once when the controller is gone, so an overlay still showing has
// to be removed here or it would stay over the screen.
TakePhotoController::~TakePhotoController()
{
    if (m_indicator)
        m_indicator->deleteLater();
}

ImagePicker *TakePhotoController::picker() const
{
    return m_picker;
}

void TakePhotoController::startTakePhotoFromViewControl(QWidget *presenter)
{
    const ImagePicker::SourceType source = sourceFor(m_type);
    // Tested before any field changes, so a refused start leaves an earlier picker and presenter
    // as they were.
    if (!ImagePicker::isSourceTypeAvailable(source)) {
        AlertView::showNotSupported(presenter);
        return;
    }
    m_presenter = presenter;
    // Each start uses a fresh picker; the previous one is released through the event loop because
    // it may still be delivering its signal.
    if (m_picker)
        m_picker->deleteLater();
    m_picker = new ImagePicker(this);
    m_picker->setSourceType(source);
    m_picker->setAllowsEditing(m_isEdit);
    connect(m_picker, &ImagePicker::didFinishPickingImage, this, &TakePhotoController::pickerDidFinish);
    m_picker->present(presenter);
}

void TakePhotoController::pickerDidFinish(const QImage &image)
{
    // The presenter is a guarded pointer: if the screen has closed meanwhile, the picture is still
    // stored, just without an overlay.
    if (m_presenter) {
        m_indicator = ProgressHUD::showHUDAddedTo(m_presenter, true);
        m_indicator->setLabelText(QString());
    }
    DataEngine *hub = DataEngine::getInstance();
    const QString folder = hub->mainPath();
    const QString userId = hub->userId();
    // Like the folder and user id, the flag is copied before the work starts, so the worker never
    // reads the controller's fields.
    const bool saveToAlbum = m_isSaveToAlbum;
    QPointer<TakePhotoController> self(this);
    // Shrinking, encoding and writing stay off the main thread; the result comes back
    // to it, and is dropped when the controller has gone meanwhile.
    QThreadPool::globalInstance()->start([self, image, folder, userId, saveToAlbum] {
        // The album copy is the whole picture; nobody waits for its outcome.
        if (saveToAlbum)
            PhotoAlbum::saveImageNow(image);
        Stored stored = storePicture(image, folder, userId);
        // The application object is the receiver because it outlives the controller; self is
        // tested only inside the queued call.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, stored = std::move(stored)] {
                if (!self)
                    return;
                if (self->m_indicator) {
                    self->m_indicator->hide(false);
                    self->m_indicator->deleteLater();
                }
                if (!stored.ok) {
                    // A file that was not written is never handed on: an upload of it
                    // could only fail later, far from the user's action.
                    if (self->m_presenter)
                        NoticeOverlay::show(self->m_presenter, QStringLiteral("图片保存失败！"),
                                            QRectF(self->m_presenter->rect()).center(), NoticeOverlay::Options());
                    return;
                }
                if (self->m_blockComplete)
                    self->m_blockComplete(stored.picture, stored.params);
            },
            Qt::QueuedConnection);
    });
}

QImage TakePhotoController::scaleImage(const QImage &image, float scale)
{
    if (image.isNull())
        return image;
    // Each side is rounded by itself and kept at 1 or more: 1000 x 750 at 0.3 gives 300 x 225,
    // while a side of 1 pixel would round to 0 and stays 1.
    const QSize size(qMax(1, qRound(image.width() * scale)), qMax(1, qRound(image.height() * scale)));
    QImage scaled = image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(1.0);
    return scaled;
}

TakePhotoController::Stored TakePhotoController::storePicture(const QImage &picked, const QString &folder,
                                                              const QString &userId)
{
    Stored stored;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // A null picture passes through the scaling unchanged and fails here at the save. JPEG holds
    // no transparency, hence the format without alpha.
    if (!scaleImage(picked, kStoreScale).convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality)) {
        qCWarning(lcUi) << "the picture could not be encoded";
        return stored;
    }
    // A fresh random number plus one, written as a signed 32-bit number.
    const qint32 n = qint32(QRandomGenerator::global()->generate() + 1u);
    // The number can be negative: a generated 4 gives "pic_5_", but 0xFFFFFFFA gives "pic_-5_".
    const QString name = QStringLiteral("pic_%1_%2_iOS.png").arg(n).arg(userId);
    QString base = folder;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    const QString path = base + name;
    // The outcome is not looked at here; the save below decides whether storing worked.
    QDir().mkpath(base);
    if (!WholeFile::save(path, jpeg, "picked picture"))
        return stored;
    stored.ok = true;
    // Decoded from the bytes in memory rather than from the file, so the completion gets the
    // reduced size and the compression that were written.
    stored.picture = QImage::fromData(jpeg, "JPEG");
    stored.params = QVariantMap{{QStringLiteral("file"), path},
                                {QStringLiteral("filename"), name},
                                {QStringLiteral("length"), QStringLiteral("0")}};
    return stored;
}
