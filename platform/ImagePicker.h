#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

// The phone's image picker on the desktop. The photo library and the saved-photos
// album are a file dialog over the photo album's folder; the camera is the first camera
// that Qt Multimedia finds, shown in a capture panel over the window. With editing
// allowed a square crop step follows the pick, and the cropped picture is the one
// handed back. Nothing blocks: present() returns at once and one of the two signals
// follows, once, on the main thread.
//
// Tests inject a picture (and a crop rectangle) that pickers hand back without any
// dialog, and say whether a camera is present.
class ImagePicker : public QObject
{
    Q_OBJECT
public:
    enum SourceType { Camera = 0, PhotoLibrary = 1, SavedPhotosAlbum = 2 };

    explicit ImagePicker(QObject *parent = nullptr);
    ~ImagePicker() override;

    static bool isSourceTypeAvailable(SourceType type);

    SourceType sourceType() const { return m_source; }
    void setSourceType(SourceType type) { m_source = type; }
    bool allowsEditing() const { return m_allowsEditing; }
    void setAllowsEditing(bool allows) { m_allowsEditing = allows; }

    // Opens the picker over the window of `over`.
    void present(QWidget *over);
    // Closes whatever the picker still shows; no signal follows.
    void dismiss();
    bool isPresented() const { return m_presented; }

    // The part of the picture inside `crop` (picture pixels), clipped to the picture;
    // the whole picture when the rectangle misses it.
    static QImage cropImage(const QImage &image, const QRect &crop);
    // The largest centred square of a picture of that size.
    static QRect centredSquare(const QSize &size);

    // Tests: later pickers hand back this picture without a dialog, cropped to
    // `crop` when editing is allowed (the centred square when no crop is given).
    // std::nullopt goes back to the dialogs.
    static void setInjectedPicture(
        const std::optional<QImage> &picture, const std::optional<QRect> &crop = std::nullopt);
    // Tests: whether a camera counts as present; std::nullopt asks Qt Multimedia.
    static void setCameraAvailable(std::optional<bool> available);
    // The folder the library dialog opens in: the photo album's folder unless set.
    static QString libraryFolder();
    static void setLibraryFolder(const QString &folder);

signals:
    void didFinishPickingImage(const QImage &image);
    void didCancel();

private:
    void openLibrary(QWidget *window);
    void openCamera(QWidget *window);
    // A picture was taken or chosen: the crop step when editing, else done.
    void picked(const QImage &image);
    void finish(const QImage &image);
    void cancel();

    SourceType m_source = PhotoLibrary;
    bool m_allowsEditing = false;
    bool m_presented = false;
    QPointer<QWidget> m_window;
    QPointer<QWidget> m_shown; // the dialog or panel on screen now
};
