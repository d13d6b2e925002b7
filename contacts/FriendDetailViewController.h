#pragma once

#include "data/store/Message.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/OnOperateButtonClick.h"

#include <QPointer>
#include <QRect>
#include <QVariantMap>

#include <optional>

class ImageView;
class QLabel;
class QAbstractButton;
class QLineEdit;
class QPushButton;
class ScrollView;

// The screen "用户详情": one person from a person record of the server. In request
// mode the user writes a note and sends the person a friend request, after checking
// that the person is not the user, accepts requests from the user's kind, and is not a
// friend yet. In decision mode (opened by the verification inbox with a note) the
// screen offers accept and refuse and hands the choice back to the inbox.
class FriendDetailViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit FriendDetailViewController(QWidget *parent = nullptr);

    // The person record ("userId", "userName", "type", "sex", "dept", "profName",
    // "className", "headImg", "friendRange").
    void setFriendInfoDic(const QVariantMap &record) { m_friendInfoDic = record; }
    QVariantMap friendInfoDic() const { return m_friendInfoDic; }
    // The note shown in decision mode; set (even empty) it puts the screen in that mode.
    void setValidationStr(const std::optional<QString> &note) { m_validationStr = note; }
    std::optional<QString> validationStr() const { return m_validationStr; }
    void setMessage(const Message &message) { m_message = message; }
    Message message() const { return m_message; }
    // "1" from contact detail, "2" a friend request and "3" a join application in the inbox.
    void setFriendtype(const QString &type) { m_friendtype = type; }
    QString friendtype() const { return m_friendtype; }
    // The listener must be a QObject; a listener that is gone hears nothing.
    void setOnOperateListener(OnOperateButtonClick *listener);

    void viewDidLoad() override;

    // The main button: accept in decision mode, else the checks and the request.
    void addFriendBtn();
    void addFriend(const QString &userId, const QString &note);
    void throughFriend();
    void refusedBtn();
    // The keyboard's final height; the scrolling content shrinks above it.
    void keyboardWillShow(int keyboardHeight);
    void keyboardWillHide();

    bool isDecisionMode() const { return m_validationStr.has_value(); }
    ScrollView *friendScrollView() const { return m_friendScrollView; }
    QLineEdit *validationText() const { return m_validationText; }
    QPushButton *mainButton() const { return m_mainButton; }
    QAbstractButton *refuseButton() const { return m_refuseButton; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *noteCaption() const { return m_noteCaption; }
    // The captions and values of the panel's rows above the note, in order.
    QStringList panelRows() const;

private:
    QString text(const char *key) const;
    QString friendRowKey() const;
    void decide(bool accept);

    QVariantMap m_friendInfoDic;
    std::optional<QString> m_validationStr;
    Message m_message;
    QString m_friendtype;
    OnOperateButtonClick *m_listener = nullptr;
    QPointer<QObject> m_listenerObject;

    ScrollView *m_friendScrollView = nullptr;
    QRect m_scrollFrame;
    ImageView *m_headImage = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_noteCaption = nullptr;
    QLineEdit *m_validationText = nullptr;
    QPushButton *m_mainButton = nullptr;
    QAbstractButton *m_refuseButton = nullptr;
    QList<QPair<QLabel *, QLabel *>> m_rows;
};
