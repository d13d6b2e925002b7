#include "contacts/ShowStudentViewController.h"

ShowStudentViewController::ShowStudentViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void ShowStudentViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ShowStudentViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("我辅导的学生"), true);
}
