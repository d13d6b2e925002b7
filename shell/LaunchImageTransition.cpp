/*
 * Picks the screen the user lands on and puts it on the navigation stack. The choice is made in
 * timerFireMethod, which looks at the intro flag first and the sign-in state second, and is
 * reached from a zero-delay timer and from the sign-in broadcast. The schema check has to come
 * before the drawer is built, since a rebuild puts the sign-in screen in its place. The static
 * helpers prepare and assemble the drawer without needing an instance, so the sign-in screen uses
 * them too.
 */
#include "shell/LaunchImageTransition.h"

#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "contacts/AddressBookLeftViewController.h"
#include "data/SettingsKeys.h"
#include "data/store/DateBaseHelper.h"
#include "data/store/StoreSchema.h"
#include "base/BroadcastNames.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "public/TouristViewController.h"
#include "shell/InfomationViewController.h"
#include "shell/LoginMainViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/TabbarViewController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/controls/TabbarView.h"

#include <QTimer>

LaunchImageTransition::LaunchImageTransition(QWidget *parent)
    : BaseViewController(parent)
{
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kUserLogin,
                                                    [this](const Notification &) { timerFireMethod(); });
}

void LaunchImageTransition::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    // After the window is shown.
    QTimer::singleShot(0, this, &LaunchImageTransition::timerFireMethod);
}

void LaunchImageTransition::viewWillAppear(bool animated)
{
    BaseViewController::viewWillAppear(animated);
    // The stack draws no bar: every screen draws its own title bar.
}

void LaunchImageTransition::timerFireMethod()
{
    NavigationController *nav = navigationController();
    if (!nav)
        return;
    // A key that was never saved reads as false, so a fresh installation gets the intro even if a
    // user is stored.
    if (!UserDefaults::standard().value(SettingsKeys::kNoNeedInfo).toBool()) {
        nav->pushViewController(new InfomationViewController, true);
        return;
    }
    if (OrvaneAppDelegate::isSignedIn()) {
        // True means UpdateDataBase has already replaced the stack; going on would put a drawer
        // over the sign-in screen.
        if (CheckUpdateBase())
            return;
        // Replaces the stack, this screen included, whereas the intro and tourist screens are
        // pushed on top of it.
        nav->setViewControllers({buildMainDrawer(false)}, true);
        return;
    }
    nav->pushViewController(new TouristViewController, true);
}

bool LaunchImageTransition::CheckUpdateBase()
{
    return StoreSchema::checkVersion([this] { UpdateDataBase(); });
}

void LaunchImageTransition::UpdateDataBase()
{
    StoreSchema::rebuild();
    if (NavigationController *nav = navigationController())
        nav->setViewControllers({new LoginMainViewController}, false);
}

void LaunchImageTransition::prepareMainDrawer()
{
    // The connection stays the thread's while the data folder and the signed-in user do;
    // the tables the store work creates meanwhile are read when first used.
    DateBaseHelper::openDateBase();
    TabbarView::preparePictures();
}

SideDrawerController *LaunchImageTransition::buildMainDrawer(bool explicitOrdinaryMode)
{
    auto *left = new AddressBookLeftViewController;
    // Called only for true; with false the pane keeps whatever mode it starts in.
    if (explicitOrdinaryMode)
        left->setIsCreateGroup(false);
    auto *centre = new TabbarViewController;
    auto *drawer = new SideDrawerController(left, centre);
    // With no delegate to keep the drawer, it is recorded as the current one directly.
    if (OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate())
        app->setRAVIravirOvovoraded(drawer);
    else
        MainDrawer::setCurrent(drawer);
    return drawer;
}
