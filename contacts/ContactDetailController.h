#pragma once

#include "data/store/Contact.h"
#include "widgets/screen/BaseViewController.h"

#include <QVariantMap>

#include <memory>
#include <optional>

class ChoiceDialog;
class QAbstractButton;
class ImageView;
class QLabel;
class QPushButton;
class PictureButton;
namespace Ui {
class ContactDetailViewBody;
}

// A person's profile ("个人资料"), fetched with "queryUserInfo" each time the screen
// loads: name, kind, unit, and the phone number and e-mail address as far as the person
// lets the viewer see them. It offers a text message and a call, and asks for or ends
// the friendship. typeContact says who opened it: "1" a chat's info button, "2" a
// group's member list.
class ContactDetailController : public BaseViewController
{
    Q_OBJECT
public:
    explicit ContactDetailController(QWidget *parent = nullptr);
    ~ContactDetailController() override;

    // A user id or the key of a directory row; replaced by the resolved user id on loading.
    QString contactId() const { return m_contactId; }
    void setContactId(const QString &contactId) { m_contactId = contactId; }
    QString typeContact() const { return m_typeContact; }
    void setTypeContact(const QString &typeContact) { m_typeContact = typeContact; }

    void viewDidLoad() override;
    // The screen's own notice: no picture, below the e-mail line, 1.5 s.
    void showAlertHUD(const QString &text) override;

    void Clickaddfriend();
    void Clickdeletefriend();
    void ClickMessage();
    void ClickMobile();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    void confirmDelFriend();

    std::optional<Contact> contact() const { return m_contact; }
    std::optional<QVariantMap> userInfo() const { return m_userInfo; }
    // Whether the viewer may see the person's phone number and e-mail address.
    bool linkInfoVisible() const;
    // The number reduced to the characters a dialler takes: digits, "+", "*" and "#".
    static QString dialCharacters(const QString &number);

    ImageView *headimage() const;
    QLabel *username() const;
    QLabel *usersex() const;
    QLabel *userclass() const;
    QLabel *userdepart() const;
    QLabel *usermail() const;
    QLabel *userphone() const;
    QPushButton *btmessage() const;
    QPushButton *btmobile() const;
    QPushButton *addFriendButton() const { return m_addFriend; }
    QAbstractButton *deleteFriendButton() const;

private:
    void fillProfile(const QVariantMap &user);
    // The number to text or call, or none after the notice that says why not.
    std::optional<QString> reachableNumber();
    QString friendId() const;

    std::unique_ptr<Ui::ContactDetailViewBody> m_ui;
    QWidget *m_body = nullptr;
    QString m_contactId;
    QString m_typeContact;
    std::optional<Contact> m_contact;
    std::optional<QVariantMap> m_userInfo;
    QPushButton *m_addFriend = nullptr;
    PictureButton *m_deleteFriend = nullptr;
};
