#pragma once

#include <QString>

class ProgressHUD;
class QWidget;

// The application's two ways of putting a progress overlay on a view. Both tag the
// overlay kHUDTag, which the base screen's back action looks for.
namespace ProgressHUDCalls {
constexpr int kHUDTag = 68338;
// The loading overlay "正在加载中..."; it stays until hidden (ProgressHUD::hideHUDForView).
ProgressHUD *showHUDAddedTo(QWidget *view, bool animated);
// An overlay with the prompt; it hides itself, animated, after 2.0 s and stays in
// the view, hidden, until a hide operation of the view removes it.
ProgressHUD *showHUDAddedTo(QWidget *view, const QString &prompt, bool animated);
}
