/*
 * Fills the router's shared table of makers with functions that build the group screens, so other
 * features can open them without including their classes. Each maker creates a new controller
 * without a parent and hands it to the caller, setting what the screen needs before it is
 * returned. install has to run before another feature asks the router for one of these screens.
 */
#include "groups/GroupsRoutes.h"

#include "groups/CreateGroupViewController.h"
#include "groups/GChatViewController.h"
#include "groups/GroupDetailController.h"
#include "groups/GroupInfoViewController.h"
#include "groups/JoinGrpValidateViewController.h"
#include "groups/QRcodeViewController.h"
#include "groups/selectLabelViewController.h"
#include "groups/selectMemberViewController.h"
#include "widgets/members/PickerCompletion.h"
#include "widgets/screen/Routes.h"

void GroupsRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    makers.group = [](const QString &groupId, Routes::GroupView view) -> ViewController * {
        if (view == Routes::GroupView::Detail) {
            auto *detail = new GroupDetailController;
            detail->setGroupid(groupId);
            return detail;
        }
        auto *info = new GroupInfoViewController;
        info->setGroupid(groupId);
        // Detail was handled above, so any view other than Info opens as kOrganization.
        info->setGrouptype(view == Routes::GroupView::Info ? GroupInfoViewController::kPutong
                                                           : GroupInfoViewController::kOrganization);
        return info;
    };
    makers.foundGroup = []() -> ViewController * { return new CreateGroupViewController; };
    makers.foundDiscussionGroup = []() -> ViewController * {
        auto *picker = new selectMemberViewController;
        // The selection is made inside the maker, at each call, not once at install.
        picker->setSelectedContact(MemberSelection::make());
        picker->setCreateType(PickerCompletion::kCreateChat);
        return picker;
    };
    makers.qrViewer = [](const QString &pictureUrl) -> ViewController * {
        auto *qr = new QRcodeViewController;
        qr->setStrurl(pictureUrl);
        return qr;
    };
    makers.personalLabels = [](Routes::LabelSet chosen) -> ViewController * {
        auto *picker = new selectLabelViewController;
        // The set arrives by value, so moving it on leaves the caller's variable untouched.
        picker->setSelectedLabel(std::move(chosen));
        picker->setSLabelType(selectLabelViewController::kPersonLabel);
        return picker;
    };
    makers.invitation
        = [](const QVariantMap &group, const Message &message, OnOperateButtonClick *listener) -> ViewController * {
        auto *invitation = new JoinGrpValidateViewController;
        invitation->setGroupInfoDic(group);
        invitation->setMessage(message);
        // Passed as a plain pointer; the screen itself watches a listener that is also a QObject.
        invitation->setOnOperateListener(listener);
        return invitation;
    };
    makers.groupLists = [](Routes::GroupList list) -> ViewController * {
        auto *lists = new GChatViewController;
        // Any list other than Groups gets "4".
        lists->setGChatType(list == Routes::GroupList::Groups ? QStringLiteral("5") : QStringLiteral("4"));
        return lists;
    };
}
