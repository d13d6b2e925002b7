#include "me/AccountSteps.h"

#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "widgets/MainDrawer.h"
#include "widgets/Routes.h"
#include "widgets/ScreenRequest.h"
#include "widgets/TakePhotoController.h"

#include <QPointer>

namespace {
void tell(QWidget *over, const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {});
    alert->show(over);
}
}

TakePhotoController *AccountSteps::pickHeadImage(QWidget *screen, std::function<void(const QImage &)> registered)
{
    auto *takephoto = new TakePhotoController(screen);
    takephoto->setType(1);
    takephoto->setIsEdit(true);
    QPointer<QWidget> self(screen);
    takephoto->setBlockComplete([self, registered](const QImage &picture, const QVariantMap &params) {
        uploadHeadImage(self, picture, params, registered);
    });
    QWidget *presenter = MainDrawer::current();
    takephoto->startTakePhotoFromViewControl(presenter ? presenter : screen);
    return takephoto;
}

void AccountSteps::uploadHeadImage(QWidget *screen, const QImage &picture, const QVariantMap &params,
                                   std::function<void(const QImage &)> registered)
{
    // No overlay while the file goes up: the user may leave meanwhile, and the road
    // completes without the screen.
    ProfileRoads::setHeadImage(params.value(QStringLiteral("file")).toString(), params)
        .start(screen, [screen, picture, registered](const CommandRoad::Outcome &outcome) {
            if (!outcome.done()) {
                tell(screen, QStringLiteral("更新头像失败！"));
                return;
            }
            if (registered)
                registered(picture);
            tell(screen, QStringLiteral("更新头像成功!"));
        });
}

void AccountSteps::refreshAdBookForced(QWidget *screen)
{
    ScreenRequest(screen, ProfileRoads::reloadDirectory())
        .busy(screen)
        .replied([screen](const ScreenRequest::Reply &reply) {
            tell(screen, reply.done() ? QStringLiteral("更新通讯录成功！") : QStringLiteral("更新通讯录失败！"));
        })
        .send();
}

void AccountSteps::signOut(QWidget *screen)
{
    // Whatever the server answered, the device signs out (the session that asked), and
    // the tourist screen follows whether or not the screen that asked is still there.
    ScreenRequest(nullptr, ProfileRoads::signOut())
        .busy(screen, QStringLiteral("正在登出..."))
        .clearingAllOverlays(true)
        .replied([](const ScreenRequest::Reply &) { signOutLocally(); })
        .send();
}

void AccountSteps::signOutLocally()
{
    DataEngine::getInstance()->endSession();
    NavigationController *nav = MainDrawer::navigationController();
    // The main drawer leaves the stack (and is deleted with the screens on it), so
    // nothing of the signed-in session keeps observing or alerting.
    MainDrawer::setCurrent(nullptr);
    if (nav) {
        if (ViewController *tourist = Routes::touristHome())
            nav->setViewControllers({tourist}, true);
    }
}
