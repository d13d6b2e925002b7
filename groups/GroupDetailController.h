#pragma once

#include "data/store/Contact.h"
#include "groups/GroupSteps.h"
#include "widgets/screen/BaseViewController.h"

#include <optional>

class ImageView;
class PictureButton;
class QLabel;
class QLineEdit;
class QPushButton;
class ScrollView;
class Switch;
struct Notification;

// The management screen of a group a user made ("usergrp" in its id), opened by the
// chat's info button with the group's id. It shows the group's name, its creator and
// its QR code; it renames the group, adds members through the unit-picking drawer,
// lists the members, silences the group's messages, and lets the creator dissolve
// the group and any other member leave it (GroupSteps, shared with the information
// screen). A rename, a dissolution or a leave the server accepts is followed by the
// directory refresh (GroupRoads); silencing is not: its answer writes only the flags of
// the group's row and of its chat. Renames and dissolutions that arrive from elsewhere
// ("ContactChangeMessage") retitle or close the screen.
class GroupDetailController : public BaseViewController
{
    Q_OBJECT
public:
    // Tags of the confirmations of dissolving and leaving.
    static constexpr int kDropConfirmTag = GroupSteps::kDissolveConfirmTag;
    static constexpr int kExitConfirmTag = GroupSteps::kLeaveConfirmTag;
    static constexpr int kSetGroupNameTag = 101;

    explicit GroupDetailController(QWidget *parent = nullptr);
    ~GroupDetailController() override;

    QString groupid() const { return m_groupid; }
    // The group to show; set before the screen is shown.
    void setGroupid(const QString &groupid) { m_groupid = groupid; }

    void viewDidLoad() override;

    // The user id of a group's creator: its CREATE_USER column, else the value
    // "CREATE_USER" kept among the row's other fields; empty when neither holds one.
    static QString creatorOf(const Contact &group);

    // Button and switch actions.
    void modifyGroupName();
    void addGroupManBtn();
    void lookGroupManBtn();
    void switchAction();
    // Ask for confirmation, then dissolve (creator) or leave (any other member).
    void dropButton();
    void exitButton();

    // Asks for the group's QR code and shows it.
    void getJoinGrpQrCode();
    // Loads the QR picture from a path on the file server or a whole "http" address.
    void setQrCode(const QString &source);

    // What the screen shows.
    const std::optional<Contact> &contact() const { return m_contact; }
    QString createUser() const { return m_createUser; }
    bool isCreator() const { return m_isCreator; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *creatorLabel() const { return m_creatorLabel; }
    QLineEdit *setGroupName() const { return m_setGroupName; }
    PictureButton *renameButton() const { return m_renameButton; }
    QPushButton *addMembersButton() const { return m_addButton; }
    QPushButton *membersButton() const { return m_lookButton; }
    Switch *muteSwitch() const { return m_switch; }
    ImageView *qrCodeImage() const { return m_qrCodeImage; }
    QString qrCodeUrl() const { return m_qrCodeUrl; }
    PictureButton *dropGroupButton() const { return m_dropButton; }
    PictureButton *exitGroupButton() const { return m_exitButton; }
    ScrollView *page() const { return m_page; }

private:
    void contactMessage(const Notification &notification);
    // The group's name in the title bar and on the page.
    void showName(const QString &name);
    void confirmLeaving(bool dissolve);
    void leaveGroup(bool dissolve);

    QString m_groupid;
    std::optional<Contact> m_contact;
    QString m_createUser;
    bool m_isCreator = false;
    ScrollView *m_page = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_creatorLabel = nullptr;
    QLineEdit *m_setGroupName = nullptr;
    PictureButton *m_renameButton = nullptr;
    QPushButton *m_addButton = nullptr;
    QPushButton *m_lookButton = nullptr;
    Switch *m_switch = nullptr;
    ImageView *m_qrCodeImage = nullptr;
    QString m_qrCodeUrl;
    PictureButton *m_dropButton = nullptr;
    PictureButton *m_exitButton = nullptr;
};
