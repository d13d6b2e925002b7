#include "messaging/MessageListViewController.h"

#include "data/store/MessageSessionDao.h"
#include "messaging/MessageViewController.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "widgets/MainDrawer.h"

#include <QLabel>

namespace {
const QString kCellId = QStringLiteral("MessageListCell");
}

MessageListViewController::MessageListViewController(QWidget *parent)
    : BaseViewController(parent)
{
}

void MessageListViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("MessageListViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("信息"), false);
    const int top = DeviceMetrics::topBarHeight();
    m_table = new TableView(this);
    m_table->setGeometry(0, top, width(), height() - top - 49);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->show();
    refreshTableView();
}

void MessageListViewController::refreshTableView()
{
    m_sessions = MessageSessionDao::getAllMessageSession();
    if (m_table)
        m_table->reloadData();
}

int MessageListViewController::numberOfRowsInSection(TableView *, int)
{
    return m_sessions.size();
}

qreal MessageListViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return 60;
}

TableViewCell *MessageListViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    TableViewCell *cell = table->dequeueReusableCellWithIdentifier(kCellId);
    if (!cell)
        cell = new TableViewCell(kCellId);
    const MessageSession &session = m_sessions.at(indexPath.row);
    QString title = session.title().value_or(QString());
    if (session.badgeNumber() > 0)
        title += QStringLiteral("  (%1)").arg(session.badgeNumber());
    cell->textLabel()->setText(title);
    cell->detailTextLabel()->setText(session.text().value_or(QString()));
    return cell;
}

void MessageListViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav || indexPath.row < 0 || indexPath.row >= m_sessions.size())
        return;
    auto *chat = new MessageViewController;
    chat->setSession(m_sessions.at(indexPath.row));
    nav->pushViewController(chat, false);
}
