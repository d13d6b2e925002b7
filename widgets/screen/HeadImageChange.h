#pragma once

#include "data/roads/CommandRoad.h"

#include <QImage>
#include <QVariantMap>

#include <functional>

class QWidget;
class TakePhotoController;

// A new head image, the user's or a group's: the picture is picked from the photo
// library with the square crop step, over the main drawer, and then goes by its road:
// the upload, then the command that makes it the head image (ProfileRoads::setHeadImage,
// GroupRoads::setHeadImage). The user may leave while the file goes up; the loading
// overlay covers the command from its send to its answer, and while it shows the screen
// is neither left nor given a second picture. At the answer an alert tells the outcome,
// over the screen or, once the screen has gone, over the window: "更新头像成功!" when
// the server has taken the picture, "更新头像失败！" when the upload failed or the server
// refused it. Nothing is told in another sign-in.
namespace HeadImageChange {

// Opens the picker; `picked` runs with the picture and its file ("file", "filename",
// "length"). The controller belongs to the screen (its parent) until the pick is over.
using Picked = std::function<void(const QImage &picture, const QVariantMap &file)>;
TakePhotoController *pick(QWidget *screen, Picked picked);

// Whether the server has taken the picture, by the outcome of its road.
using Taken = std::function<bool(const CommandRoad::Outcome &outcome)>;
// Sends the picture's road from the screen; `shown` runs once the server has taken the
// picture, only while the screen lives.
void send(QWidget *screen, CommandRoad road, Taken taken, std::function<void()> shown);

} // namespace HeadImageChange
