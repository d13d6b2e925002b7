/*
 * Supplies picture frames to a reader, either from image files handed out on a timer or from the
 * default camera through Qt Multimedia. The static settings below decide which kind create()
 * makes, configured pictures going before a camera, so they must be set before the source is
 * created. Both kinds pass their frames through deliver(), which counts and emits them, and report
 * through failed() when they cannot go on.
 */
#include "platform/CameraFrameSource.h"

#include "platform/UiLog.h"

#include <QCamera>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>

namespace {
QString g_pictures;
int g_interval = 0;
std::optional<bool> g_cameraAvailable;

bool cameraPresent()
{
    if (g_cameraAvailable)
        return *g_cameraAvailable;
    return !QMediaDevices::videoInputs().isEmpty();
}

// The files a configured path names: the file itself, or a folder's files in name order.
QStringList pictureFiles(const QString &path)
{
    const QFileInfo info(path);
    // A path that does not exist is not a folder either, so it comes back as a single file; load()
    // then logs it as skipped and start() reports the failure.
    if (!info.isDir())
        return {info.absoluteFilePath()};
    QStringList files;
    const QDir dir(path);
    for (const QFileInfo &entry : dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name))
        files.append(entry.absoluteFilePath());
    return files;
}

// Configured pictures, each handed out kFramesPerPicture times, at the configured pace.
class PictureFrameSource : public CameraFrameSource
{
public:
    PictureFrameSource(const QString &path, QObject *parent)
        : CameraFrameSource(parent)
        , m_path(path)
    {
        // Read once here, so a later setPictureInterval() affects only sources made after it.
        m_timer.setInterval(g_interval > 0 ? g_interval : kPictureIntervalMs);
        connect(&m_timer, &QTimer::timeout, this, [this] { next(); });
    }

    void start() override
    {
        if (m_timer.isActive())
            return;
        // Pictures are read on the first start and kept; when none could be read, the next start
        // tries again.
        if (m_pictures.isEmpty())
            load();
        if (m_pictures.isEmpty()) {
            emit failed(QStringLiteral("no readable picture in %1").arg(m_path));
            return;
        }
        // The timer runs before the first frame goes out; the other way round, a receiver calling
        // stop() on that frame would have the timer started after it.
        m_timer.start();
        next(); // the first frame at once, as a camera shows its picture at once
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    void load()
    {
        for (const QString &file : pictureFiles(m_path)) {
            QImageReader reader(file);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            if (image.isNull())
                qCWarning(lcUi).noquote() << "camera pictures: skipped" << file << "-" << reader.errorString();
            else
                m_pictures.append(image);
        }
    }
    void next()
    {
        // The step counts frames, not pictures: with 3 pictures, steps 0 to 9 give picture 0, step
        // 25 gives 25 / 10 = 2, and step 30 gives 3 % 3 = 0 again. It survives stop(), so a
        // restart goes on where it left off. The modulo needs a non-empty list, which start()
        // checks before the timer runs.
        const QImage frame = m_pictures.at((m_step / kFramesPerPicture) % m_pictures.size());
        ++m_step;
        deliver(frame);
    }

    QString m_path;
    QList<QImage> m_pictures;
    QTimer m_timer;
    qint64 m_step = 0;
};

// The default camera, its frames turned into pictures; the lamp stays off.
class CameraDeviceSource : public CameraFrameSource
{
public:
    explicit CameraDeviceSource(QObject *parent)
        : CameraFrameSource(parent)
        , m_camera(QMediaDevices::defaultVideoInput())
    {
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            // A frame that reaches the sink once the camera is no longer active is dropped.
            if (!m_camera.isActive())
                return;
            const QImage image = frame.toImage();
            if (!image.isNull())
                deliver(image);
        });
        connect(&m_camera, &QCamera::errorOccurred, this, [this](QCamera::Error, const QString &text) {
            qCWarning(lcUi).noquote() << "camera failed:" << text;
            // Stopped before failed() goes out, so that its receivers find the source at rest.
            m_camera.stop();
            emit failed(text);
        });
    }
    ~CameraDeviceSource() override { m_camera.stop(); }

    void start() override
    {
        // The lamp setting is remembered even when the camera was not running or did not support
        // it, and applied again at each start.
        setTorchOn(m_torch);
        m_camera.start();
    }
    void stop() override { m_camera.stop(); }
    bool isActive() const override { return m_camera.isActive(); }
    void setTorchOn(bool on) override
    {
        m_torch = on;
        if (m_camera.isTorchModeSupported(on ? QCamera::TorchOn : QCamera::TorchOff))
            m_camera.setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
    }

private:
    QMediaCaptureSession m_session;
    QCamera m_camera;
    QVideoSink m_sink;
    bool m_torch = false;
};
} // namespace

CameraFrameSource::CameraFrameSource(QObject *parent)
    : QObject(parent)
{
}

void CameraFrameSource::deliver(const QImage &frame)
{
    // Counted first, so a receiver of frameAvailable that reads framesDelivered() finds this frame
    // included.
    ++m_delivered;
    emit frameAvailable(frame);
}

void CameraFrameSource::setConfiguredPictures(const QString &path)
{
    g_pictures = path;
}

QString CameraFrameSource::configuredPictures()
{
    return g_pictures;
}

void CameraFrameSource::setPictureInterval(int milliseconds)
{
    g_interval = milliseconds;
}

void CameraFrameSource::setCameraAvailable(std::optional<bool> available)
{
    g_cameraAvailable = available;
}

bool CameraFrameSource::isAvailable()
{
    return !g_pictures.isEmpty() || cameraPresent();
}

CameraFrameSource *CameraFrameSource::create(QObject *parent)
{
    if (!g_pictures.isEmpty())
        return new PictureFrameSource(g_pictures, parent);
    if (cameraPresent())
        return new CameraDeviceSource(parent);
    return nullptr;
}
