#include "me/AccountSteps.h"

#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/UserSettings.h"
#include "data/roads/ProfileRoads.h"
#include "platform/ChoiceDialog.h"
#include "platform/InputHold.h"
#include "platform/MainWindow.h"
#include "platform/NavigationController.h"
#include "platform/ProgressHUD.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "widgets/screen/HeadImageChange.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ProgressHUDCalls.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"

#include <QPointer>

#include <memory>

namespace {
void tell(QWidget *over, const QString &message)
{
    auto *alert = new AlertView(QStringLiteral("提示"), message, QStringLiteral("确定"), {});
    alert->show(over);
}
}

TakePhotoController *AccountSteps::pickHeadImage(QWidget *screen, std::function<void(const QImage &)> registered)
{
    const QPointer<QWidget> self(screen);
    return HeadImageChange::pick(screen, [self, registered](const QImage &picture, const QVariantMap &file) {
        uploadHeadImage(self, picture, file, registered);
    });
}

void AccountSteps::uploadHeadImage(QWidget *screen, const QImage &picture, const QVariantMap &params,
                                   std::function<void(const QImage &)> registered)
{
    HeadImageChange::send(
        screen, ProfileRoads::setHeadImage(params.value(QStringLiteral("file")).toString(), params),
        [](const CommandRoad::Outcome &outcome) { return outcome.done(); },
        [picture, registered] {
            if (registered)
                registered(picture);
        });
}

void AccountSteps::refreshAdBookForced(QWidget *screen)
{
    ScreenRequest(screen, ProfileRoads::reloadDirectory())
        .busy(screen)
        .replied([screen](const ScreenRequest::Reply &reply) {
            tell(screen, reply.done() ? QStringLiteral("更新通讯录成功！")
                                      : CommandRoad::failureText(QStringLiteral("更新通讯录失败！"), reply));
        })
        .send();
}

void AccountSteps::signOut(QWidget *screen)
{
    // Whatever the server answered, the device signs out (the sign-in that asked), and
    // the tourist screen follows whether or not the screen that asked is still there.
    // Until the answer nothing else starts from the window (a second sign-out, a message
    // that would be answered in the ended sign-in), and the prompt stays on the screen to
    // say why, however long the answer takes. Both end at the answer on the main thread,
    // however the request ends: an answer, a timeout, or an answer dropped for a change
    // of sign-in (which signs nobody out).
    CommandRoad road = ProfileRoads::signOut();
    if (road.isOut())
        return;
    struct Wait
    {
        std::unique_ptr<InputHold> hold;
        QPointer<QWidget> view;
    };
    auto wait = std::make_shared<Wait>();
    wait->hold = std::make_unique<InputHold>(screen ? screen->window() : MainWindow::current(), InputHold::All);
    wait->view = screen;
    if (screen)
        ProgressHUDCalls::showHeldHUDAddedTo(screen, QStringLiteral("正在登出..."), true);
    ScreenRequest(nullptr, std::move(road))
        .answered([wait] {
            wait->hold.reset();
            if (wait->view)
                ProgressHUD::hideAllHUDsForView(wait->view, true);
        })
        .replied([](const ScreenRequest::Reply &) { signOutLocally(); })
        .send();
}

void AccountSteps::signOutLocally()
{
    DataEngine::getInstance()->endSignIn();
    NavigationController *nav = MainDrawer::navigationController();
    // The main drawer leaves the stack (and is deleted with the screens on it), so
    // nothing of the ended sign-in keeps observing or alerting.
    MainDrawer::setCurrent(nullptr);
    if (nav) {
        if (ViewController *tourist = Routes::touristHome())
            nav->setViewControllers({tourist}, true);
    }
}
