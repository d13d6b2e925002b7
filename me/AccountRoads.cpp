#include "me/AccountRoads.h"

#include "base/NotificationCenter.h"
#include "data/DataEngine.h"
#include "data/MsgEngine.h"
#include "data/UserSettings.h"
#include "data/store/ContactDao.h"
#include "base/BroadcastNames.h"
#include "data/UploadFile.h"
#include "platform/ChoiceDialog.h"
#include "platform/NavigationController.h"
#include "platform/SideDrawerController.h"
#include "platform/UiLog.h"
#include "public/TouristViewController.h"
#include "widgets/MainDrawer.h"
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

TakePhotoController *AccountRoads::pickHeadImage(QWidget *screen, std::function<void(const QImage &)> registered)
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

void AccountRoads::uploadHeadImage(QWidget *screen, const QImage &picture, const QVariantMap &params,
                                   std::function<void(const QImage &)> registered)
{
    QPointer<QWidget> self(screen);
    // No overlay while the file goes up: the user may leave meanwhile, and what follows
    // still completes without the screen.
    UploadFile::uploadFileWithFilePath(
        params.value(QStringLiteral("file")).toString(), QStringLiteral("HEAD_IMG"), params,
        [self, picture, registered](bool success, int, const std::optional<QString> &, const QVariant &data,
                                    const QVariantMap &) {
            const QString url = data.toMap().value(QStringLiteral("URL")).toString();
            if (!success || url.isEmpty()) {
                tell(self, QStringLiteral("更新头像失败！"));
                return;
            }
            const QVariantMap request{{QStringLiteral("user_id"), DataEngine::getInstance()->userId()},
                                      {QStringLiteral("headImg"), url}};
            // The uploaded file becomes the head image only once the server has taken
            // it; until then the old one stays everywhere. What it took is the user's
            // head image, screen or not.
            ScreenRequest(self, QStringLiteral("updateHeadImg"), request)
                .outlivingOwner()
                .busy(self)
                .succeedsWhen(ScreenRequest::hasResult)
                .done([self, picture, url, registered](const QVariant &) {
                    UserSettings::setHeadImage(url);
                    MainDrawer::setNeedRefresh(true);
                    if (self && registered)
                        registered(picture);
                    tell(self, QStringLiteral("更新头像成功!"));
                })
                .fail([self](const ScreenRequest::Reply &) { tell(self, QStringLiteral("更新头像失败！")); })
                .send();
        });
}

bool AccountRoads::storeFullDirectory(const QVariantMap &txl)
{
    const QVariant updates = txl.value(QStringLiteral("updates"));
    // Without a list of rows there is nothing to replace the directory with: emptying
    // it on such a reply would lose the whole address book.
    if (updates.typeId() != QMetaType::QVariantList) {
        qCWarning(lcUi) << "forced directory reload without rows; the directory stays";
        return false;
    }
    if (!ContactDao::updateDBWithSQLiteStatement(updates.toList(), true))
        return false;
    // The version follows the rows only once they are stored.
    DataEngine *hub = DataEngine::getInstance();
    const QVariant version = txl.value(QStringLiteral("version"));
    if (version.isValid() && !version.isNull())
        hub->setGlobalVar(hub->addressBookVersionKey(), version.toString());
    return true;
}

void AccountRoads::refreshAdBookForced(QWidget *screen)
{
    QPointer<QWidget> self(screen);
    // The directory is the user's, stored screen or not.
    ScreenRequest(screen, QStringLiteral("refreshAdBookForced"))
        .outlivingOwner()
        .busy(screen)
        // The rest runs in a later turn of the main loop, after the reply's own.
        .inLaterTurn()
        .done([self](const QVariant &data) {
            bool ok = true;
            const QVariantMap reply = data.toMap();
            if (reply.contains(QStringLiteral("txl"))) {
                ok = storeFullDirectory(reply.value(QStringLiteral("txl")).toMap());
                if (ok)
                    NotificationCenter::defaultCenter().post(BroadcastNames::kContactChange);
            }
            tell(self, ok ? QStringLiteral("更新通讯录成功！") : QStringLiteral("更新通讯录失败！"));
        })
        .fail([self](const ScreenRequest::Reply &) { tell(self, QStringLiteral("更新通讯录失败！")); })
        .send();
}

void AccountRoads::signOut(QWidget *screen)
{
    // Whatever the server answered, the device signs out (the session that asked).
    ScreenRequest(screen, QStringLiteral("loginOut"))
        .outlivingOwner()
        .busy(screen, QStringLiteral("正在登出..."))
        .clearingAllOverlays(true)
        .replied([](const ScreenRequest::Reply &) { signOutLocally(); })
        .send();
}

void AccountRoads::signOutLocally()
{
    DataEngine::getInstance()->endSession();
    NavigationController *nav = MainDrawer::navigationController();
    // The main drawer leaves the stack (and is deleted with the screens on it), so
    // nothing of the signed-in session keeps observing or alerting.
    MainDrawer::setCurrent(nullptr);
    if (nav)
        nav->setViewControllers({new TouristViewController}, true);
}
