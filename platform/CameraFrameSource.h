#pragma once

#include <QImage>
#include <QObject>
#include <QString>

#include <optional>

// Where a reader's pictures come from: the first camera Qt Multimedia finds, or, when
// the configuration names picture files (`--camera-images PATH`,
// `XINGYUAN_CAMERA_IMAGES`; a file or a folder), those pictures in turn, for machines
// without a camera and for tests. Frames reach frameAvailable on the main thread.
class CameraFrameSource : public QObject
{
    Q_OBJECT
public:
    // How long a configured picture stands for a frame: a camera-like pace that keeps
    // a reader busy without spending a core on it.
    static constexpr int kPictureIntervalMs = 100;
    // Frames each configured picture stays in view before the next one, so that a
    // folder of pictures is shown one second each, in name order, over and over.
    static constexpr int kFramesPerPicture = 10;

    // The configured pictures; empty for the camera.
    static void setConfiguredPictures(const QString &path);
    static QString configuredPictures();
    // Tests: the pace of configured pictures (kPictureIntervalMs when not positive).
    static void setPictureInterval(int milliseconds);
    // Tests: whether a camera counts as present; std::nullopt asks Qt Multimedia.
    static void setCameraAvailable(std::optional<bool> available);

    // Whether frames can be had at all: pictures are configured, or a camera exists.
    static bool isAvailable();
    // A new source, owned by `parent`; nullptr when isAvailable() is false.
    static CameraFrameSource *create(QObject *parent);

    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
    // The camera's lamp; pictures have none.
    virtual void setTorchOn(bool on) { Q_UNUSED(on) }
    // Frames handed out since the source was made.
    int framesDelivered() const { return m_delivered; }

signals:
    void frameAvailable(const QImage &frame);
    // The source stopped by itself: no camera after all, no readable picture.
    void failed(const QString &reason);

protected:
    explicit CameraFrameSource(QObject *parent);
    void deliver(const QImage &frame);

private:
    int m_delivered = 0;
};
