#include "groups/GChatViewController.h"

GChatViewController::GChatViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void GChatViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("GChatViewController { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(m_gChatType == QLatin1String("5") ? QStringLiteral("群组") : QStringLiteral("讨论组"), true);
}
