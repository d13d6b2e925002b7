#pragma once

#include <QString>

class ProgressHUD;
class QWidget;

// The application's ways of putting a progress overlay on a view. All tag the overlay
// kHUDTag, which the base screen's back action looks for: an overlay holds the screen
// for exactly as long as it shows.
namespace ProgressHUDCalls {
constexpr int kHUDTag = 68338;
// The loading overlay "正在加载中..."; it stays until hidden (ProgressHUD::hideHUDForView).
ProgressHUD *showHUDAddedTo(QWidget *view, bool animated);
// A passing prompt: it hides itself, animated, after 2.0 s, and goes from the view with
// it, so that the screen it held is free again once nothing says it is held.
ProgressHUD *showHUDAddedTo(QWidget *view, const QString &prompt, bool animated);
// The loading overlay with a prompt of its own instead of "正在加载中...": for a wait
// that holds the screen until it ends, it stays as long as the hold (until hidden).
ProgressHUD *showHeldHUDAddedTo(QWidget *view, const QString &prompt, bool animated);
// Whether an overlay of these holds the view (the back action waits): one in it, or in a
// view inside it, that is not on its way out. One fading out after its answer holds
// nothing, so a step run at the answer may leave the screen.
bool holdsView(QWidget *view);
}
