#include "contacts/ContactDetailController.h"

ContactDetailController::ContactDetailController(QWidget *parent)
    : BaseViewController(parent)
{ }

void ContactDetailController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ContactDetailController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("个人资料"), true);
}
