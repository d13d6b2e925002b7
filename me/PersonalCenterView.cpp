#include "me/PersonalCenterView.h"

#include "data/DataEngine.h"
#include "platform/DeviceMetrics.h"
#include "platform/PlainLabel.h"

#include <QLabel>

namespace {
QString globalText(const QString &name)
{
    const QVariant value = DataEngine::getInstance()->getGlobalVar(name);
    return value.isValid() ? value.toString() : QString();
}
}

PersonalCenterView::PersonalCenterView(QWidget *parent)
    : BaseViewController(parent)
{
}

void PersonalCenterView::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("PersonalCenterView { background: rgb(240,240,240); }"));
    addTitleBarWithBackBtn(QStringLiteral("我"), false);
    const int top = DeviceMetrics::topBarHeight();
    m_username = new PlainLabel(this);
    m_username->setGeometry(15, top + 20, width() - 30, 30);
    m_username->setStyleSheet(QStringLiteral("font-size: 18px;"));
    m_studentnuber = new PlainLabel(this);
    m_studentnuber->setGeometry(15, top + 52, width() - 30, 24);
    m_studentnuber->setStyleSheet(QStringLiteral("color: rgb(111,111,111);"));
    m_username->show();
    m_studentnuber->show();
    refreshTableView();
}

void PersonalCenterView::refreshTableView()
{
    if (!m_username)
        return;
    const QString type = globalText(QStringLiteral("LOGIN_USER_TYPE"));
    const QString name = globalText(QStringLiteral("USER_NAME"));
    m_username->setText(type.isEmpty() ? name : QStringLiteral("%1 (%2)").arg(name, type));
    m_studentnuber->setText(globalText(QStringLiteral("LOGIN_USER_REALID")));
}
