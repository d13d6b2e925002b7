#include "shell/LaunchImageTransition.h"

#include "base/NotificationCenter.h"
#include "base/UserDefaults.h"
#include "contacts/AddressBookLeftViewController.h"
#include "data/DataEngine.h"
#include "data/SettingsKeys.h"
#include "data/UserSettings.h"
#include "data/store/ContactDao.h"
#include "data/store/DataDictDao.h"
#include "data/store/KeyWordDao.h"
#include "data/store/MessageDao.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/PublicAccountDao.h"
#include "base/BroadcastNames.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "public/TouristViewController.h"
#include "shell/InfomationViewController.h"
#include "shell/LoginMainViewController.h"
#include "shell/OrvaneAppDelegate.h"
#include "shell/TabbarViewController.h"
#include "widgets/MainDrawer.h"
#include "widgets/TabbarView.h"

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
    if (!UserDefaults::standard().value(SettingsKeys::kNoNeedInfo).toBool()) {
        nav->pushViewController(new InfomationViewController, true);
        return;
    }
    if (OrvaneAppDelegate::isSignedIn()) {
        if (CheckUpdateBase())
            return;
        nav->setViewControllers({buildMainDrawer(false)}, true);
        return;
    }
    nav->pushViewController(new TouristViewController, true);
}

QString LaunchImageTransition::schemaVersionKey()
{
    return schemaVersionKey(DataEngine::getInstance()->getGlobalVar(SettingsKeys::kRealId));
}

QString LaunchImageTransition::schemaVersionKey(const QVariant &realId)
{
    return SettingsKeys::schemaVersion(realId);
}

bool LaunchImageTransition::CheckUpdateBase()
{
    DataEngine *hub = DataEngine::getInstance();
    const QVariant version = hub->getGlobalVar(schemaVersionKey());
    if (version.isValid() && version.toString() == kSchemaVersion)
        return false;
    // Written first, so a start after an interrupted rebuild finds the store current.
    hub->setGlobalVar(schemaVersionKey(), kSchemaVersion);
    UpdateDataBase();
    return true;
}

void LaunchImageTransition::UpdateDataBase()
{
    rebuildStore();
    if (NavigationController *nav = navigationController())
        nav->setViewControllers({new LoginMainViewController}, false);
}

void LaunchImageTransition::rebuildStore()
{
    DataEngine *hub = DataEngine::getInstance();
    // The creation texts (and the directory's ID index) are those of the tables' own
    // data-access classes.
    struct Table
    {
        const char *drop;
        bool (*create)(SqliteDatabase *db);
    };
    static const Table tables[] = {
        {"DROP  TABLE IF EXISTS 'contacts'", &ContactDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS 'datadict'", &DataDictDao::checkTableCreatedInDb},
        {"DROP  TABLE IF EXISTS 'keybooks'", &KeyWordDao::checkTableCreatedInDb},
        {"DROP  TABLE IF EXISTS 'message'", &MessageDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS  'messagesession'", &MessageSessionDao::checkTableCreatedInDb},
        {"DROP  TABLE  IF EXISTS 'publicaccount'", &PublicAccountDao::checkTableCreatedInDb},
    };
    if (DateBaseHelper::Database db = DateBaseHelper::openDateBase()) {
        for (const Table &table : tables) {
            db->executeUpdate(QString::fromLatin1(table.drop));
            table.create(db.get()); // a failure is logged and the next table follows
        }
        db->close();
    }
    hub->setGlobalVar(hub->addressBookVersionKey(), QString());
    hub->setGlobalVar(SettingsKeys::wordListVersion(hub->userId()), QString());
    hub->setUserId(QString());
    // The stored sign-in goes with the store: otherwise quitting at the sign-in screen
    // would route the next start into a main drawer without a session.
    UserSettings::forgetStoredSignIn();
}

void LaunchImageTransition::prepareMainDrawer()
{
    // The connection stays the thread's while the data folder and the session user do;
    // the tables the store work creates meanwhile are read when first used.
    DateBaseHelper::openDateBase();
    TabbarView::preparePictures();
}

SideDrawerController *LaunchImageTransition::buildMainDrawer(bool explicitOrdinaryMode)
{
    auto *left = new AddressBookLeftViewController;
    if (explicitOrdinaryMode)
        left->setIsCreateGroup(false);
    auto *centre = new TabbarViewController;
    auto *drawer = new SideDrawerController(left, centre);
    if (OrvaneAppDelegate *app = OrvaneAppDelegate::sharedDelegate())
        app->setRAVIravirOvovoraded(drawer);
    else
        MainDrawer::setCurrent(drawer);
    return drawer;
}
