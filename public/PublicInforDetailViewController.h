#pragma once

#include "data/store/PublicAccount.h"
#include "widgets/screen/BaseViewController.h"

#include <QDate>
#include <QDateTime>
#include <QList>

#include <optional>

class ImageView;
class PictureButton;
class QAbstractButton;
class QLabel;
class Switch;

// A public account's detail screen: its head image, name, official or test mark,
// version, update time and description, and a row that opens its mass-message
// history. For an account the user follows: receiving its messages on or off, back
// into its chat, clearing its messages by age, and unfollowing; for another account,
// following it (an application under test only for its test users). The chat's info
// button opens it with the account, the chat's session id and title; the app lists
// with the account alone.
class PublicInforDetailViewController : public BaseViewController
{
    Q_OBJECT
public:
    explicit PublicInforDetailViewController(QWidget *parent = nullptr);

    const std::optional<PublicAccount> &publicaccount() const { return m_publicaccount; }
    void setPublicaccount(const std::optional<PublicAccount> &account) { m_publicaccount = account; }
    QString sessionId() const { return m_sessionId; }
    void setSessionId(const QString &sessionId) { m_sessionId = sessionId; }
    QString publicType() const { return m_publicType; }
    void setPublicType(const QString &publicType) { m_publicType = publicType; }

    void viewDidLoad() override;

    // The rows' actions.
    void messageHistoryBtn();
    void chooseBtn1(bool on);
    void receivesMessageBtn();
    void messageBtn();
    void clearMessageBtn();
    void attentionBtn();
    // The clear sheet's answer: 0 a week, 1 a month, 2 everything, 3 cancel.
    void actionSheetClickedButtonAtIndex(int index);
    // The outcome alert's button: back to the root of the main stack.
    void alertViewClickedButtonAtIndex(int index);
    // A notice without a picture, the width given, 202 points below the middle, 1 s.
    void showAlertHUD(const QString &text, qreal frameWidth);
    using BaseViewController::showAlertHUD;

    // The day before which the clears delete, as "yyyy-MM-dd" in local time: a week
    // (604800 s) or one calendar month before now.
    static QString weekCutOff(const QDateTime &now);
    static QString monthCutOff(const QDateTime &now);

    ImageView *headImage() const { return m_headImage; }
    QLabel *nameLabel() const { return m_nameLabel; }
    QLabel *markLabel() const { return m_markLabel; }
    ImageView *officialBadge() const { return m_officialBadge; }
    QLabel *versionLabel() const { return m_versionLabel; }
    QLabel *timeLabel() const { return m_timeLabel; }
    QLabel *descLabel() const { return m_descLabel; }
    QAbstractButton *historyRow() const { return m_historyRow; }
    Switch *groupSwitchBtn() const { return m_groupSwitchBtn; }
    QAbstractButton *enterRow() const { return m_enterRow; }
    QAbstractButton *clearRow() const { return m_clearRow; }
    PictureButton *attentionButton() const { return m_attention; }

private:
    // The receive switch from the stored account, or as asked while a change of it is out.
    void showStoredReceiving();
    QString appId() const;
    QString clearedSessionId() const;
    QAbstractButton *addRow(const QString &title, int y);
    void clearBefore(const QString &day, const QString &done);
    void clearAll();

    std::optional<PublicAccount> m_publicaccount;
    QString m_sessionId;
    QString m_publicType;
    ImageView *m_headImage = nullptr;
    ImageView *m_officialBadge = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_markLabel = nullptr;
    QLabel *m_versionLabel = nullptr;
    QLabel *m_timeLabel = nullptr;
    QLabel *m_descLabel = nullptr;
    QAbstractButton *m_historyRow = nullptr;
    QAbstractButton *m_receiveRow = nullptr;
    Switch *m_groupSwitchBtn = nullptr;
    QAbstractButton *m_enterRow = nullptr;
    QAbstractButton *m_clearRow = nullptr;
    PictureButton *m_attention = nullptr;
};
