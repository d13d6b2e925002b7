#include "groups/GroupInfoViewController.h"

GroupInfoViewController::GroupInfoViewController(QWidget *parent)
    : BaseViewController(parent)
{ }

void GroupInfoViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GroupInfoViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("群资料"), true);
}
