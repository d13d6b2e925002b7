#pragma once

#include "widgets/screen/BaseViewController.h"

#include <QImage>
#include <QString>

#include <optional>

class ImageView;
class QPushButton;
class ScrollView;

// The full-screen picture of a chat message: "图片详情", the picture zoomable from
// 0.2 to 5 times its fitted size, and "保存至相册" in the title bar once it has
// loaded. The address is an http or https URL, or a local file of the documents
// folder (a picture this phone sent).
class ImageShowerController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ImageShowerController(QWidget *parent = nullptr);

    QString filePath() const { return m_filePath; }
    void setFilePath(const QString &filePath) { m_filePath = filePath; }

    void viewDidLoad() override;
    QWidget *viewForZoomingInScrollView(ScrollView *scrollView) const;

    // The save button's action: writes the shown picture to the album.
    void storePhoto();
    // The album's answer: "保存失败！" with an error, else "保存成功！".
    void image(const QImage &image, const std::optional<QString> &error);

    ImageView *imageView() const { return m_imageView; }
    ScrollView *scrollView() const { return m_scrollView; }
    QPushButton *saveButton() const { return m_saveButton; }

    // Whether a local path may be shown: a file inside the documents folder (which
    // holds every user's folder) and nowhere else.
    static bool isShowableLocalPath(const QString &path);

private:
    void loadPicture();
    void pictureLoaded(const QImage &image);

    QString m_filePath;
    ScrollView *m_scrollView = nullptr;
    ImageView *m_imageView = nullptr;
    QPushButton *m_saveButton = nullptr;
};
