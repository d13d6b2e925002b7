#pragma once

#include "data/store/Contact.h"
#include "data/store/Message.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/OnOperateButtonClick.h"
#include "platform/ScrollView.h" // UnitView hands out its scroll area
#include "widgets/members/UnitView.h"

#include <QList>
#include <QPointer>
#include <QVariantMap>

#include <memory>
#include <optional>

class ImageView;
class QLabel;
class PictureButton;
class QPushButton;
namespace Ui {
class JoinGrpValidateBody;
}

// The detail of an invitation to a group ("群资料"), opened from the verification
// inbox: the group's name from the invitation, its labels and members from
// "queryStrangeGrpInfo", and the two answers. Either answer pops the screen and then
// tells the listener; the listener sends the acceptance. Back tells nobody.
class JoinGrpValidateViewController : public BaseViewController, public UnitViewDelegate
{
    Q_OBJECT
public:
    explicit JoinGrpValidateViewController(QWidget *parent = nullptr);
    ~JoinGrpValidateViewController() override;

    // The invitation's detail: "groupId", "groupName", "userId" of the inviter.
    void setGroupInfoDic(const QVariantMap &groupInfoDic) { m_groupInfoDic = groupInfoDic; }
    QVariantMap groupInfoDic() const { return m_groupInfoDic; }
    void setMessage(const Message &message) { m_message = message; }
    const std::optional<Message> &message() const { return m_message; }
    // Held weakly: a listener that is a QObject and is gone hears nothing.
    void setOnOperateListener(OnOperateButtonClick *listener);
    OnOperateButtonClick *onOperateListener() const;

    void viewDidLoad() override;
    void addGroupBtn();
    void refusedAddGrpBtn();
    // A member of the strip: nothing happens.
    void extendCellTouched(UnitCell *cell) override;
    // The label names of the text as the dictionary's values, joined by ",", the last
    // row the store returns first; empty when none matches.
    static QString getlabelname(const QString &labelText);

    ImageView *GrpImage() const;
    QLabel *GrpName() const;
    QLabel *GrpTags() const;
    UnitView *GrpUsers() const { return m_GrpUsers; }
    PictureButton *acceptButton() const { return m_accept; }
    QPushButton *refuseButton() const { return m_refuse; }
    const QList<Contact> &groupuserarr() const { return m_groupuserarr; }

private:
    void answer(bool accept);

    std::unique_ptr<Ui::JoinGrpValidateBody> m_ui;
    QWidget *m_body = nullptr;
    UnitView *m_GrpUsers = nullptr;
    PictureButton *m_accept = nullptr;
    QPushButton *m_refuse = nullptr;
    QVariantMap m_groupInfoDic;
    std::optional<Message> m_message;
    OnOperateButtonClick *m_listener = nullptr;
    QPointer<QObject> m_listenerObject;
    bool m_listenerIsObject = false;
    QList<Contact> m_groupuserarr;
};
