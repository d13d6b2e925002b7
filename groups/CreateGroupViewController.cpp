/*
 * Collects a name, members, labels and a parent group, checks them and asks the server to found
 * the group. The three collections are shared pointers: the pushed choosers get the same objects,
 * and viewWillAppear draws the members and the parent's name from them afresh. "完成" leads through
 * showRightBtnView to the request, whose reply ends in an alert. Its button 0 goes through
 * alertView and a short delay to popToRootVC.
 */
#include "groups/CreateGroupViewController.h"

#include "data/DataEngine.h"
#include "data/roads/GroupRoads.h"
#include "data/TabRefresh.h"
#include "groups/CreateGroupView.h"
#include "groups/selectMemberViewController.h"
#include "platform/ChoiceDialog.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "platform/Switch.h"
#include "platform/ViewTags.h"
#include "widgets/members/GroupLimits.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

CreateGroupViewController::CreateGroupViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

CreateGroupViewController::~CreateGroupViewController() = default;

void CreateGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("CreateGroupViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("创建群"), true);
    // A setter may have put a null pointer in place of the member's initial value. The collections
    // are dereferenced later without a check, so the null ones are replaced here, as the member
    // set is at the end of this method.
    if (!m_superGroup)
        m_superGroup = std::make_shared<QVariantMap>();
    if (!m_selectedLabel)
        m_selectedLabel = std::make_shared<QList<DataDict>>();

    m_done = new QPushButton(QStringLiteral("完成"), titlebar());
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setGeometry(270, DeviceMetrics::isAboveSeven() ? 22 : 2, 50, 40);
    m_done->setFlat(true);
    m_done->setCursor(Qt::PointingHandCursor);
    m_done->setStyleSheet(QStringLiteral(
        "QPushButton { border: none; background: transparent; color: white; font-size: 16px; padding: 5px 10px; }"));
    connect(m_done, &QPushButton::clicked, this, [this] { showRightBtnView(); });
    m_done->show();

    m_viewBody = new CreateGroupView(this);
    m_viewBody->setGeometry(bodyFrame());
    m_viewBody->show();
    // Read while the button still shows the layout's own caption; viewWillAppear overwrites the
    // text and needs this one to go back to.
    m_superGroupCaption = m_viewBody->btnSuperGroup()->text();
    QLineEdit *name = m_viewBody->txtGroupName();
    connect(name, &QLineEdit::returnPressed, name, [name] { name->clearFocus(); });
    connect(m_viewBody->btnSuperGroup(), &QPushButton::clicked, this, [this] { clickSuperGroup(); });
    connect(m_viewBody->tabSetGroupLabel(), &QPushButton::clicked, this, [this] { clickSelectLabel(); });

    UnitView *strip = m_viewBody->buildGroupUser(UnitView::AddButton);
    // Touches on the strip's cells reach extendCellTouched through this.
    strip->setDelegate(this);
    // The switch was turned on by the view's constructor and stays so, which keeps the
    // parent-group row visible.
    m_viewBody->groupTypeSwitch()->setEnabled(false);
    if (!m_selectedContact)
        m_selectedContact = MemberSelection::make();
}

// Runs on each showing, so also on the way back from a chooser. The strip is emptied before it is
// filled; otherwise members already drawn would appear twice.
void CreateGroupViewController::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    if (!m_viewBody)
        return;
    if (UnitView *strip = m_viewBody->groupUser()) {
        strip->removeAll();
        for (const Contact &c : m_selectedContact->contacts())
            strip->addNewUnit(c);
    }
    // After "no parent" the button reads as before any choice.
    const QString chosen = m_superGroup->value(QStringLiteral("groupName")).toString();
    // Tests for the key and not for an empty name: a chosen group whose name is empty shows an
    // empty caption, while a map without the key brings back the layout's caption.
    m_viewBody->btnSuperGroup()->setText(m_superGroup->contains(QStringLiteral("groupName")) ? chosen
                                                                                             : m_superGroupCaption);
}

// The add cell opens the picker on the form's own member set, so the picker's changes need no
// handing back. A touch on a member's cell takes that member out of the same set.
void CreateGroupViewController::extendCellTouched(UnitCell *cell)
{
    if (!cell)
        return;
    if (ViewTags::tag(cell) == UnitView::kAddCellTag) {
        auto *picker = new selectMemberViewController;
        picker->setSelectedContact(m_selectedContact);
        picker->setCreateType(PickerCompletion::kCreateGroup);
        Routes::push(picker);
    }
    // Only a member cell names someone: the add cell (and a contact without an id)
    // removes nobody.
    if (cell->contact() && !MemberSelection::idOf(*cell->contact()).isEmpty())
        m_selectedContact->remove(*cell->contact());
}

// The chooser receives the pointer and not a copy, so m_superGroup must stay the same object while
// the chooser is open.
void CreateGroupViewController::clickSuperGroup()
{
    auto *chooser = new selectAllGroupViewController;
    chooser->setSuperGroup(m_superGroup);
    Routes::push(chooser);
}

void CreateGroupViewController::clickSelectLabel()
{
    auto *chooser = new selectLabelViewController;
    chooser->setSelectedLabel(m_selectedLabel);
    chooser->setSLabelType(selectLabelViewController::kGroupLabel);
    Routes::push(chooser);
}

// Spaces count, and a character outside the basic plane counts as two units, so a single emoji of
// that kind already reaches the minimum of 2.
bool CreateGroupViewController::isValidName(const QString &name)
{
    return name.size() >= GroupLimits::kMinNameLength && name.size() <= GroupLimits::kMaxNameLength;
}

QVariantMap CreateGroupViewController::createGroupParams(const QString &name, const MemberSelection &members,
                                                         const QList<DataDict> &labels,
                                                         const QVariantMap &superGroup, const QString &ownId)
{
    QString tags;
    // Prepending turns the order round and leaves a comma after each id: labels 7 and 9 give
    // "9,7,". A label without an id adds a bare comma, and no labels give an empty text.
    for (const DataDict &label : labels)
        tags.prepend(label.dictdataId().value_or(QString()) + QLatin1Char(','));
    // Without a parent group the map has no "groupId", and "toMountGroupId" is sent as an empty
    // text.
    return QVariantMap{{QStringLiteral("groupType"), QStringLiteral("1")},
                       {QStringLiteral("userIds"), members.userIdsText(ownId)},
                       {QStringLiteral("groupName"), name},
                       {QStringLiteral("groupTags"), tags},
                       {QStringLiteral("toMountGroupId"), superGroup.value(QStringLiteral("groupId")).toString()}};
}

// Both checks run before anything is sent, and a failed one leaves the form as it was. The name
// goes out as typed, without trimming.
void CreateGroupViewController::showRightBtnView()
{
    if (!m_viewBody)
        return;
    QLineEdit *field = m_viewBody->txtGroupName();
    field->clearFocus();
    const QString name = field->text();
    if (!isValidName(name)) {
        showAlertHUD(QStringLiteral("请输入2-10个字的群名称！"));
        return;
    }
    // Exactly kMaxMembers still passes.
    if (m_selectedContact->size() > GroupLimits::kMaxMembers) {
        showAlertHUD(QStringLiteral("添加的群成员人数不能大于200人"));
        return;
    }
    // The parameters are built as texts of their own, so later changes to the shared collections
    // do not alter a request under way.
    const QVariantMap params = createGroupParams(name, *m_selectedContact, *m_selectedLabel, *m_superGroup,
                                                 DataEngine::getInstance()->userId());
    ScreenRequest(this, GroupRoads::found(params))
        .busy(this)
        .replied([this](const ScreenRequest::Reply &reply) {
            if (!reply.accepted()) {
                // Not founded, or not known whether it was: the form stays as it is.
                showAlert(CommandRoad::failureText(QStringLiteral("创建失败！"), reply), {QStringLiteral("确定")},
                          kFailureAlertTag);
                return;
            }
            // The group exists on the server whatever the refresh did: say that the
            // local copy lags and close the form, so it is not founded twice.
            if (!reply.done())
                showAlertHUD(CommandRoad::outcomeText(QStringLiteral("创建群组"), reply));
            // No further buttons are given, so the only answer is button 0, which leaves the form.
            showAlert(QStringLiteral("创建成功！"), {}, kSuccessAlertTag);
        })
        .send();
}

// Button 0 is "返回上一级" and the entries of others follow from 1. Both alerts answer to alertView,
// which goes by the button and not by the tag.
void CreateGroupViewController::showAlert(const QString &message, const QStringList &others, int tag)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("返回上一级"), others,
                                [this](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(tag);
    alert->show(this);
}

// Button 0 leaves the form after a failure as well as after a success.
void CreateGroupViewController::alertView(ChoiceDialog *, int buttonIndex)
{
    // "确定" of the failure alert keeps the form and what the user entered.
    if (buttonIndex != 0)
        return;
    QPointer<CreateGroupViewController> self(this);
    // The timer is bound to this form, so nothing runs if the form is destroyed within the 250 ms.
    QTimer::singleShot(kPopDelayMs, this, [self] {
        if (self)
            self->popToRootVC();
    });
}

void CreateGroupViewController::popToRootVC()
{
    // Set before the pop, so that a screen reading the flag as it comes back finds it set. Without
    // a navigation controller the flag is still set and the form stays.
    TabRefresh::setNeeded(true);
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(true);
}
