#pragma once

#include "widgets/screen/BaseViewController.h"

#include <QImage>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class ImageView;
class QLineEdit;
class QPushButton;
class TakePhotoController;
namespace Ui {
class EditHeadImgViewBody;
}

// "头像名称": the user replaces the head image and changes the display name. A new
// picture is picked from the photo library, uploaded to the file servlet under
// "HEAD_IMG" and then registered with "updateHeadImg"; only a registered picture
// becomes the user's head image. The name goes with "updateUserInfo".
class EditHeadImgViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit EditHeadImgViewController(QWidget *parent = nullptr);
    ~EditHeadImgViewController() override;

    void viewDidLoad() override;
    void btHeadImgClick();
    void finishBtn();
    // Sets the refresh flag, then goes back.
    void btnBack() override;

    QPushButton *btImage() const;
    ImageView *headImage() const { return m_headImage; }
    QLineEdit *username() const;
    QPushButton *finishButton() const;
    TakePhotoController *takephoto() const;

private:
    std::unique_ptr<Ui::EditHeadImgViewBody> m_ui;
    QWidget *m_body = nullptr;
    ImageView *m_headImage = nullptr;
    QPointer<TakePhotoController> m_takephoto;
};
