#include "widgets/screen/ProgressHUDCalls.h"

#include "platform/ProgressHUD.h"
#include "platform/ViewTags.h"

namespace {
// A prompt overlay hides itself after this many seconds.
constexpr double kPromptSeconds = 2.0;
}

ProgressHUD *ProgressHUDCalls::showHUDAddedTo(QWidget *view, bool animated)
{
    auto *hud = new ProgressHUD(view);
    ViewTags::setTag(hud, kHUDTag);
    hud->setLabelText(QStringLiteral("正在加载中..."));
    hud->show(animated);
    return hud;
}

ProgressHUD *ProgressHUDCalls::showHUDAddedTo(QWidget *view, const QString &prompt, bool animated)
{
    auto *hud = new ProgressHUD(view);
    ViewTags::setTag(hud, kHUDTag);
    hud->setLabelText(prompt);
    hud->show(animated);
    hud->hide(true, kPromptSeconds);
    return hud;
}
