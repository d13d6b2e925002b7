#include "contacts/AddFriendViewController.h"

AddFriendViewController::AddFriendViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void AddFriendViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("AddFriendViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("添加好友"), true);
}
