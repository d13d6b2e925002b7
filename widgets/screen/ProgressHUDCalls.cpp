#include "widgets/screen/ProgressHUDCalls.h"

#include "platform/ProgressHUD.h"
#include "platform/ViewTags.h"

#include <algorithm>

namespace {
// A passing prompt hides itself after this many seconds.
constexpr double kPromptSeconds = 2.0;
}

ProgressHUD *ProgressHUDCalls::showHUDAddedTo(QWidget *view, bool animated)
{
    return showHeldHUDAddedTo(view, QStringLiteral("正在加载中..."), animated);
}

ProgressHUD *ProgressHUDCalls::showHUDAddedTo(QWidget *view, const QString &prompt, bool animated)
{
    ProgressHUD *hud = showHeldHUDAddedTo(view, prompt, animated);
    // Gone with its prompt: a hidden overlay left in the view would hold the back action
    // with nothing on the screen to say so.
    hud->setRemoveFromSuperViewOnHide(true);
    hud->hide(true, kPromptSeconds);
    return hud;
}

bool ProgressHUDCalls::holdsView(QWidget *view)
{
    if (!view)
        return false;
    const QList<ProgressHUD *> overlays = view->findChildren<ProgressHUD *>();
    return std::any_of(overlays.cbegin(), overlays.cend(), [](const ProgressHUD *hud) {
        return ViewTags::tag(hud) == kHUDTag && !hud->isLeaving();
    });
}

ProgressHUD *ProgressHUDCalls::showHeldHUDAddedTo(QWidget *view, const QString &prompt, bool animated)
{
    auto *hud = new ProgressHUD(view);
    ViewTags::setTag(hud, kHUDTag);
    hud->setLabelText(prompt);
    hud->show(animated);
    return hud;
}
