#pragma once

#include "groups/CreateGroupView.h"
#include "groups/selectAllGroupViewController.h"
#include "groups/selectLabelViewController.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/MemberSelection.h"
#include "widgets/members/UnitView.h"

#include <QPointer>
#include <QVariantMap>

class ChoiceDialog;
class QPushButton;

// The form on which a user founds a new group (server type "1"): a name, members, labels
// and a parent group, sent with "createGrp". The members, the labels and the parent are
// collections of the form's own that the member picker, the label chooser and the
// parent-group chooser edit; the form draws them again each time it is shown. After the
// server created the group the directory is refreshed and the user returns to the main
// screen.
class CreateGroupViewController : public BaseViewController, public UnitViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kFailureAlertTag = 5102;
    static constexpr int kSuccessAlertTag = 5103;
    static constexpr int kPopDelayMs = 250;

    explicit CreateGroupViewController(QWidget *parent = nullptr);
    ~CreateGroupViewController() override;

    void setSelectedContact(MemberSelection::Shared selected) { m_selectedContact = std::move(selected); }
    MemberSelection::Shared selectedContact() const { return m_selectedContact; }
    void setSelectedLabel(selectLabelViewController::LabelSet labels) { m_selectedLabel = std::move(labels); }
    selectLabelViewController::LabelSet selectedLabel() const { return m_selectedLabel; }
    void setSuperGroup(selectAllGroupViewController::GroupRecord group) { m_superGroup = std::move(group); }
    selectAllGroupViewController::GroupRecord superGroup() const { return m_superGroup; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

    // "完成": checks the name and the member count, then sends "createGrp".
    void showRightBtnView();
    void extendCellTouched(UnitCell *cell) override;
    void clickSuperGroup();
    void clickSelectLabel();
    void alertView(ChoiceDialog *alert, int buttonIndex);
    // Sets the refresh flag and returns to the root of the main stack.
    void popToRootVC();

    // The "createGrp" parameters of an ordinary group.
    static QVariantMap createGroupParams(const QString &name, const MemberSelection &members,
                                         const QList<DataDict> &labels, const QVariantMap &superGroup,
                                         const QString &ownId);
    // Whether a group may be called so: 2 to 10 UTF-16 units, taken as typed.
    static bool isValidName(const QString &name);

    CreateGroupView *viewBody() const { return m_viewBody; }
    QPushButton *doneButton() const { return m_done; }

private:
    void showAlert(const QString &message, const QStringList &others, int tag);

    QPointer<CreateGroupView> m_viewBody;
    QPushButton *m_done = nullptr;
    MemberSelection::Shared m_selectedContact = MemberSelection::make();
    selectLabelViewController::LabelSet m_selectedLabel = std::make_shared<QList<DataDict>>();
    selectAllGroupViewController::GroupRecord m_superGroup = std::make_shared<QVariantMap>();
    QString m_superGroupCaption; // the parent button's caption before any choice
};
