/*
 * Fills the shared Routes::makers() table with functions that build address-book screens, so that
 * other features can open them without including their headers. Each maker creates a fresh screen
 * without a parent, hands it what the caller passed and returns it as a plain ViewController,
 * which leaves the caller to take it over. install() has to run before a route set here is used;
 * running it again just assigns the same makers anew.
 */
#include "contacts/ContactsRoutes.h"

#include "contacts/AddFriendViewController.h"
#include "contacts/AddressBookLeftViewController.h"
#include "contacts/AddressBookViewController.h"
#include "contacts/ContactDetailController.h"
#include "contacts/FriendVerifyViewController.h"
#include "contacts/SearchGroupViewController.h"
#include "contacts/ShowStudentViewController.h"
#include "contacts/ZbarReaderViewController.h"
#include "platform/SideDrawerController.h"
#include "widgets/screen/Routes.h"

void ContactsRoutes::install()
{
    Routes::Makers &makers = Routes::makers();
    makers.contactDetail = [](const QString &userId, Routes::ContactFrom from) -> ViewController * {
        auto *detail = new ContactDetailController;
        detail->setContactId(userId);
        // Chat becomes "1" and every other origin "2", so a value added to ContactFrom would count
        // as a group's member list here.
        detail->setTypeContact(from == Routes::ContactFrom::Chat ? QStringLiteral("1") : QStringLiteral("2"));
        return detail;
    };
    makers.addFriend = []() -> ViewController * { return new AddFriendViewController; };
    makers.scan = []() -> ViewController * { return new ZbarReaderViewController; };
    makers.verificationInbox = [](const MessageSession &session) -> ViewController * {
        auto *inbox = new FriendVerifyViewController;
        inbox->setSession(session);
        return inbox;
    };
    makers.groupSearch = []() -> ViewController * { return new SearchGroupViewController; };
    makers.memberPicker = [](const Contact &group) -> ViewController * {
        // Both halves of the drawer get the create-group flag, but the group itself goes only to
        // the centre.
        auto *left = new AddressBookLeftViewController;
        left->setIsCreateGroup(true);
        auto *centre = new AddressBookViewController;
        centre->setIsCreateGroup(true);
        centre->setPassOrgContact(group);
        auto *container = new SideDrawerController(left, centre);
        container->setCanMove(true);
        return container;
    };
    makers.studentPicker = [](const QString &relation, MemberSelection::Shared selection,
                               const QString &createType) -> ViewController * {
        auto *students = new ShowStudentViewController;
        students->setSref_id(relation);
        students->setMyStudentType(ShowStudentViewController::kSelectMyStudent);
        students->setSelectedContact(std::move(selection));
        students->setCreateType(createType);
        return students;
    };
}
