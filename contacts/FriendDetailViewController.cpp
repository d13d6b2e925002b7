#include "contacts/FriendDetailViewController.h"

FriendDetailViewController::FriendDetailViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void FriendDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("FriendDetailViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("用户详情"), true);
}
