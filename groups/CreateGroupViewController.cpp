#include "groups/CreateGroupViewController.h"

CreateGroupViewController::CreateGroupViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void CreateGroupViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("CreateGroupViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("创建群"), true);
}
