#include "widgets/members/PickerCompletion.h"

#include "data/DataEngine.h"
#include "data/roads/GroupRoads.h"
#include "data/TabRefresh.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/UiLog.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/members/GroupLimits.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"


namespace PickerCompletion {
namespace {
// Pops the main stack back to the lowest screen of that class; nothing when the
// stack holds none.
void popBackTo(const char *className)
{
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav)
        return;
    for (ViewController *screen : nav->viewControllers()) {
        if (screen->inherits(className)) {
            nav->popToViewController(screen, true);
            return;
        }
    }
    qCDebug(lcUi) << "member picking: no" << className << "to return to";
}

void showAlert(BaseViewController *picker, const QString &message, const QStringList &others, int tag)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("返回上一级"), others,
                                [](ChoiceDialog *d, int i) { alertView(d, i); });
    alert->setTag(tag);
    alert->show(picker);
}

void createChat(BaseViewController *picker, const MemberSelection &selection)
{
    const int n = selection.size();
    if (n > GroupLimits::kMaxMembers || n < kMinChatMembers) {
        picker->showAlertHUD(QStringLiteral("添加的成员人数不能小于2人和大于200人"));
        return;
    }
    ScreenRequest(picker, GroupRoads::found(createChatParams(selection, DataEngine::getInstance()->userId())))
        .busy(picker)
        .replied([picker](const ScreenRequest::Reply &reply) {
            if (!reply.accepted()) {
                // Not founded, or not known whether it was: the picking stays as it is.
                showAlert(picker, CommandRoad::failureText(QStringLiteral("创建失败！"), reply),
                          {QStringLiteral("确定")}, kFailureAlertTag);
                return;
            }
            // The discussion group exists on the server whatever the refresh did: say
            // that the local copy lags, and close the picking as after a success, so the
            // user does not found it a second time.
            if (!reply.done())
                picker->showAlertHUD(CommandRoad::outcomeText(QStringLiteral("创建讨论组"), reply));
            showAlert(picker, QStringLiteral("创建成功！"), {}, kSuccessAlertTag);
        })
        .send();
}
}

QVariantMap createChatParams(const MemberSelection &selection, const QString &ownId)
{
    return QVariantMap{{QStringLiteral("groupType"), QStringLiteral("3")},
                       {QStringLiteral("userIds"), selection.userIdsText(ownId)},
                       {QStringLiteral("groupName"), QString()},
                       {QStringLiteral("groupTags"), QString()},
                       {QStringLiteral("toMountGroupId"), QString()}};
}

void unitDoneTouched(BaseViewController *picker, const QString &createType, const MemberSelection::Shared &selection)
{
    if (!picker)
        return;
    if (createType == kCreateGroup)
        popBackTo("CreateGroupViewController");
    else if (createType == kAddGroup)
        popBackTo("GroupInfoViewController");
    else if (createType == kCreateChat)
        createChat(picker, selection ? *selection : MemberSelection());
}

void alertView(ChoiceDialog *, int buttonIndex)
{
    if (buttonIndex != 0)
        return;
    TabRefresh::setNeeded(true);
    if (NavigationController *nav = MainDrawer::navigationController())
        nav->popToRootViewControllerAnimated(false);
}
}
