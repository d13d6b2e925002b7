#include "contacts/ABookViewController.h"

#include "data/store/ContactDao.h"
#include "platform/DeviceMetrics.h"

#include <QLabel>

ABookViewController::ABookViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void ABookViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("ABookViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("通讯录"), false);
    const int top = DeviceMetrics::topBarHeight();
    m_groups = new QLabel(this);
    m_groups->setGeometry(15, top + 10, width() - 30, 44);
    m_chats = new QLabel(this);
    m_chats->setGeometry(15, top + 54, width() - 30, 44);
    for (QLabel *label : {m_groups, m_chats}) {
        label->setStyleSheet(QStringLiteral("font-size: 16px; border-bottom: 1px solid rgb(225,225,225);"));
        label->show();
    }
    refreshTableView();
}

void ABookViewController::refreshTableView()
{
    const QString live = QStringLiteral("where ORG_TYPE=? and OPERATE='U'");
    const qsizetype groups = ContactDao::getContactByWhere(live, {QStringLiteral("Group")}).size();
    const qsizetype chats = ContactDao::getContactByWhere(live, {QStringLiteral("Chat")}).size();
    if (m_groups)
        m_groups->setText(QStringLiteral("群组(%1)").arg(groups));
    if (m_chats)
        m_chats->setText(QStringLiteral("讨论组(%1)").arg(chats));
}
