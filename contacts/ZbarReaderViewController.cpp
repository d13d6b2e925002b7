#include "contacts/ZbarReaderViewController.h"

ZbarReaderViewController::ZbarReaderViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void ZbarReaderViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ZbarReaderViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("扫一扫"), true);
}
