#include "public/PublicInforDetailViewController.h"

#include "platform/PlainLabel.h"

PublicInforDetailViewController::PublicInforDetailViewController(QWidget *parent)
    : BaseViewController(parent)
{ }

void PublicInforDetailViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("PublicInforDetailViewController { background: white; }"));
    addTitleBarWithBackBtn(m_publicaccount ? m_publicaccount->appName().value_or(QString()) : QString(), true);
    PlainText::apply(lableTitle());
}
