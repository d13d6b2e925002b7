#pragma once

#include <QImage>
#include <QVariantMap>

#include <functional>

class QWidget;
class TakePhotoController;

// The me tab's screen steps that more than one personal-centre screen shares: replacing
// the head image, reloading the whole campus directory, and signing out. Each takes
// the screen it starts from; what the server's answer changes is stored whether or not
// the screen is still there (ProfileRoads), and the screen's alerts show while it is.
namespace AccountSteps {

// The head-image pick (HeadImageChange::pick); the picked picture then goes up as in
// uploadHeadImage. The controller belongs to the screen (its parent) until the pick is
// over.
TakePhotoController *pickHeadImage(QWidget *screen, std::function<void(const QImage &picture)> registered);

// Uploads the picked file and registers it as the head image (ProfileRoads::setHeadImage)
// as HeadImageChange::send tells it: the overlay over "updateHeadImg", then the alert,
// over the screen or the window. `registered` runs, while the screen is there, with the
// picture once the server has taken it.
void uploadHeadImage(QWidget *screen, const QImage &picture, const QVariantMap &params,
                     std::function<void(const QImage &picture)> registered);

// The whole directory reloaded (ProfileRoads::reloadDirectory); the alert
// "更新通讯录成功！" or "更新通讯录失败！" tells the outcome while the screen is there.
void refreshAdBookForced(QWidget *screen);

// "loginOut", then, whatever the server answers, the sign-in is cleared on the
// device and the tourist screen becomes the only screen. Until the answer the window
// takes no input and the screen shows "正在登出...".
void signOut(QWidget *screen);
void signOutLocally();
}
