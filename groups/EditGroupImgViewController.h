#pragma once

#include "data/store/Contact.h"
#include "widgets/screen/BaseViewController.h"

#include <QPointer>

#include <memory>
#include <optional>

class ImageView;
class QLineEdit;
class QPushButton;
class TakePhotoController;
namespace Ui {
class EditGroupImgViewBody;
}

// "修改头像与名称": the creator of an ordinary group renames it ("完成" in the title
// bar, 2 to 10 characters, "updateGrpName") and gives it a new head image (a tap on
// the picture: picked, cropped, uploaded under "HEAD_IMG", then "updateGrpHeadImg").
// Each change the server accepts is followed by the directory refresh. Open it with
// the group's id:
//
//     auto *editor = new EditGroupImgViewController;
//     editor->setGroupId(groupId);
//     MainDrawer::navigationController()->pushViewController(editor, false);
class EditGroupImgViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit EditGroupImgViewController(QWidget *parent = nullptr);
    ~EditGroupImgViewController() override;

    QString groupId() const { return m_groupId; }
    // The group to edit; set before the screen is shown.
    void setGroupId(const QString &groupId) { m_groupId = groupId; }

    void viewDidLoad() override;
    // "完成": submits the name.
    void finishBtn();
    // The head image: picks, uploads and submits a new picture (ordinary groups only).
    void btImgClicked();
    // Sets the refresh flag, then goes back.
    void btnBack() override;
    // This screen's notice: text only, centred on the view, 1.5 s.
    void showAlertHUD(const QString &text) override;

    const std::optional<Contact> &contact() const { return m_contact; }
    QString sOldName() const { return m_sOldName; }
    QPushButton *btImage() const;
    ImageView *headImage() const { return m_headImage; }
    QLineEdit *groupName() const;
    QPushButton *finishButton() const { return m_finishButton; }
    TakePhotoController *takephoto() const;

private:
    void uploadPicture(const QImage &picture, const QVariantMap &params);

    std::unique_ptr<Ui::EditGroupImgViewBody> m_ui;
    QWidget *m_body = nullptr;
    QString m_groupId;
    std::optional<Contact> m_contact;
    QString m_sOldName;
    ImageView *m_headImage = nullptr;
    QPushButton *m_finishButton = nullptr;
    QPointer<TakePhotoController> m_takephoto;
};
