#pragma once

#include "data/store/Contact.h"
#include "data/store/DataDict.h"
#include "data/store/SessionIds.h"
#include "groups/selectLabelViewController.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberSelection.h"
#include "platform/ScrollView.h" // UnitView hands out its scroll area
#include "widgets/members/UnitView.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class ChoiceDialog;
class ImageView;
class LayoutConstraint;
class QLabel;
class QPushButton;
class Switch;
struct Notification;
namespace Ui {
class GroupInfoViewBody;
}

// The information screen "群资料" of one group. Its kind, set by the opener, decides
// what it shows and offers:
//   "TYPE_GROUP_PUTONG"        a group the user belongs to, or an organisation unit's
//                              group chat (the chat's info button): name, head image
//                              and members (a unit's people or its own units) from the
//                              local directory, labels and the creator from
//                              "queryGroupInfo" (none for a unit), the mute
//                              switch, members added through the picker, and "解散群"
//                              for the creator or "退群" for any other member;
//   "TYPE_GROUP_ORGANIZATION"  a group found on the server (and "TYPE_GROUP_INTEREST",
//                              the same): name, labels and administrators from
//                              "queryStrangeGrpInfo", and "申请入群".
// Every kind shows the group's QR code. Roles decide only what is shown; the server
// checks every command against the requester.
class GroupInfoViewController : public BaseViewController, public UnitViewDelegate
{
    Q_OBJECT
public:
    static inline const QString kPutong = QStringLiteral("TYPE_GROUP_PUTONG");
    static inline const QString kOrganization = QStringLiteral("TYPE_GROUP_ORGANIZATION");
    static inline const QString kInterest = QStringLiteral("TYPE_GROUP_INTEREST");
    // The bottom button's role, carried by its tag.
    static constexpr int kRoleDissolve = 101;
    static constexpr int kRoleLeave = 102;
    static constexpr int kRoleApply = 103;
    // Where the add-label button is centred for no label, one, two, three or more.
    static constexpr int kAddLabelX[4] = {95, 160, 235, 290};
    static constexpr int kAddLabelY = 30;

    explicit GroupInfoViewController(QWidget *parent = nullptr);
    ~GroupInfoViewController() override;

    QString groupid() const { return m_groupid; }
    void setGroupid(const QString &groupid) { m_groupid = groupid; }
    QString grouptype() const { return m_grouptype; }
    void setGrouptype(const QString &grouptype) { m_grouptype = grouptype; }

    void viewDidLoad() override;
    // Redraws the strip (shown from its first member), the count and the labels.
    void viewWillAppear(bool animated) override;
    // The screen's notice: no picture, centred 120 points below the bottom button's top, 1.5 s.
    void showAlertHUD(const QString &text) override;

    // The member strip.
    void extendCellTouched(UnitCell *cell) override;
    void unitDoneTouched(QAbstractButton *button) override;

    // Taps and buttons.
    void onClickImage();
    void addtagbtn();
    void btqrcodeClick();
    void setQrCode(const QString &url);
    void btSwitchClick(bool on);
    // The bottom button: the confirmation of dissolving or leaving, or the application.
    void btOperateClick();
    // The answer of a closing alert: back to the root, the tabs to reload.
    void alertView(ChoiceDialog *alert, int buttonIndex);
    // "ContactChangeMessage": a rename or the end of this group.
    void contactMessage(const Notification &notification);

    // Labels: the dictionary rows (type "8") whose names the label text lists, and
    // the label row drawn from a text or from rows, editable ("0") or read-only ("1").
    static QList<DataDict> getlabelDictArr(const QString &labelText);
    void Setlabellist(const QString &labelText, const QString &groupType);
    // The same with the label rows already read for labelText.
    void Setlabellist(const QString &labelText, const QList<DataDict> &rows, const QString &groupType);
    void reSetGroupLabel(const QList<DataDict> &rows, const QString &groupType);

    // This group's session id: "p2g_" and the group id.
    QString sessionId() const { return SessionIds::ofGroup(m_groupid); }
    // The "userIds" text of the picked people: each id followed by ",", the last picked first.
    static QString userIdsText(const MemberSelection &picked);
    bool isCreator() const;
    bool isStranger() const { return m_grouptype == kOrganization || m_grouptype == kInterest; }

    const std::optional<Contact> &contact() const { return m_contact; }
    QString sTitle() const { return m_sTitle; }
    QString sCreateUser() const { return m_sCreateUser; }
    selectLabelViewController::LabelSet selectedLabel() const { return m_selectedLabel; }
    const QList<Contact> &groupuserarr() const { return m_groupuserarr; }
    MemberSelection::Shared selecteduser() const { return m_selecteduser; }

    ImageView *groupImg() const;
    QLabel *Groupname() const;
    QWidget *grptagsView() const;
    QLabel *taglabel1() const { return m_taglabels[0]; }
    QLabel *taglabel2() const { return m_taglabels[1]; }
    QLabel *taglabel3() const { return m_taglabels[2]; }
    QPushButton *btaddtag() const { return m_btaddtag; }
    UnitView *groupUser() const { return m_groupUser; }
    QLabel *groupnumber() const;
    Switch *btswitch() const;
    QLabel *labelset() const;
    QPushButton *btqrcode() const;
    QPushButton *btOperate() const;
    LayoutConstraint *btVerconstraint() const { return m_btVerconstraint; }
    QWidget *bodyView() const { return m_body; }

private:
    void followSettledChanges();
    void queryGroupInfo();
    void queryStrangeGrpInfo();
    void showHeadImage();
    void setRole(const QString &title, const QColor &colour, int role);
    void addLabels(const QList<DataDict> &rows);
    void dropGroup();
    void QuitGroup();
    void AppleToJoinGroup();
    void showClosingAlert(const QString &message, const QString &cancel, const QStringList &others);
    void closeToRoot();

    std::unique_ptr<Ui::GroupInfoViewBody> m_ui;
    QWidget *m_body = nullptr;
    QLabel *m_taglabels[3] = {nullptr, nullptr, nullptr};
    QPushButton *m_btaddtag = nullptr;
    UnitView *m_groupUser = nullptr;
    LayoutConstraint *m_btVerconstraint = nullptr;
    int m_btOperateY = 0; // the bottom button's top in the layout

    std::optional<Contact> m_contact;
    QString m_sTitle;
    QString m_sCreateUser;
    QString m_groupid;
    QString m_grouptype;
    selectLabelViewController::LabelSet m_selectedLabel = std::make_shared<QList<DataDict>>();
    QList<Contact> m_groupuserarr;
    MemberSelection::Shared m_selecteduser = MemberSelection::make();
};
