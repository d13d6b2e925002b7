/*
 * Picks a head image and sends it in two separate steps, which the calling screen joins: pick
 * hands the picture to a callback, and send runs the road made for it and reports the outcome.
 */
#include "widgets/screen/HeadImageChange.h"

#include "platform/ChoiceDialog.h"
#include "platform/SideDrawerController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/screen/TakePhotoController.h"

#include <QPointer>

TakePhotoController *HeadImageChange::pick(QWidget *screen, Picked picked)
{
    auto *takephoto = new TakePhotoController(screen);
    takephoto->setType(1);
    takephoto->setIsEdit(true);
    takephoto->setBlockComplete(std::move(picked));
    // Without a main drawer the picker is presented over the screen itself.
    QWidget *presenter = MainDrawer::current();
    takephoto->startTakePhotoFromViewControl(presenter ? presenter : screen);
    return takephoto;
}

void HeadImageChange::send(QWidget *screen, CommandRoad road, Taken taken, std::function<void()> shown)
{
    // The reply may come after the screen is deleted; this pointer is then null.
    const QPointer<QWidget> self(screen);
    // A request of no screen: its alert is told whether or not the screen still waits,
    // in the sign-in that picked the picture.
    ScreenRequest(nullptr, std::move(road))
        .busy(screen)
        .replied([self, taken = std::move(taken), shown = std::move(shown)](const ScreenRequest::Reply &reply) {
            // Runs whether or not the screen still lives, so taken must not rely on the screen. It
            // is called untested and must not be empty, whereas shown may be.
            const bool done = taken(reply);
            if (done && self && shown)
                shown();
            auto *alert = new AlertView(QStringLiteral("提示"),
                                        done ? QStringLiteral("更新头像成功!")
                                             : CommandRoad::failureText(QStringLiteral("更新头像失败！"), reply),
                                        QStringLiteral("确定"), {});
            alert->show(self);
        })
        .send();
}
