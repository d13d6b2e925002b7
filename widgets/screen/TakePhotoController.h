#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>

class ImagePicker;
class ProgressHUD;
class QWidget;

// The one way the application lets the user pick or take a picture. It opens the
// image picker over a screen; when a picture comes back it is shrunk to 30 %,
// written as a JPEG into the user's folder off the main thread, and handed to the
// completion together with the upload parameters of the file
// {"file": full path, "filename": the name, "length": "0"}.
// The owner keeps the controller (as a field) until the completion has run.
class TakePhotoController : public QObject
{
    Q_OBJECT
public:
    using Completion = std::function<void(const QImage &picture, const QVariantMap &params)>;
    // A picture's width and height are multiplied by this before it is stored.
    static constexpr float kStoreScale = 0.3f;
    static constexpr int kJpegQuality = 80;

    explicit TakePhotoController(QObject *parent = nullptr);
    ~TakePhotoController() override;

    // 0 the camera, 1 the photo library, 2 the saved-photos album, any other value the camera.
    qint64 type() const { return m_type; }
    void setType(qint64 type) { m_type = type; }
    // With editing, the user crops the picture and the cropped one is used.
    bool isEdit() const { return m_isEdit; }
    void setIsEdit(bool isEdit) { m_isEdit = isEdit; }
    // With it, the picked picture is also written, at full size, to the photo album.
    bool isSaveToAlbum() const { return m_isSaveToAlbum; }
    void setIsSaveToAlbum(bool save) { m_isSaveToAlbum = save; }
    // Called once, on the main thread, after the picker has closed.
    void setBlockComplete(Completion completion) { m_blockComplete = std::move(completion); }

    // Opens the picker over the presenting screen; when the chosen source is missing
    // on this device, the alert "温馨提示" / "您的设备不支持该功能" shows instead and the
    // completion never runs.
    void startTakePhotoFromViewControl(QWidget *presenter);

    // A new picture of the size multiplied by the factor in both directions.
    static QImage scaleImage(const QImage &image, float scale);

    // What storing a picked picture gives: the picture read back from the stored
    // JPEG and the upload parameters; ok is false when the file could not be written.
    struct Stored
    {
        bool ok = false;
        QImage picture;
        QVariantMap params;
    };
    // Shrinks, encodes and writes the picture into the folder (made when missing) as
    // "pic_<n>_<user id>_iOS.png". Runs on any thread.
    static Stored storePicture(const QImage &picked, const QString &folder, const QString &userId);

    ImagePicker *picker() const;

private:
    void pickerDidFinish(const QImage &image);

    qint64 m_type = 0;
    bool m_isEdit = false;
    bool m_isSaveToAlbum = false;
    Completion m_blockComplete;
    QPointer<QWidget> m_presenter;
    QPointer<ImagePicker> m_picker;
    QPointer<ProgressHUD> m_indicator;
};
