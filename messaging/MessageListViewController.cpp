/*
 * Keeps the list of chat sessions in step with the store. Broadcasts and settled group changes go
 * through setNeedsRefresh, which gathers them into one refreshTableView; that reads the rows into
 * m_sessions, and the table then asks for its count and cells from that list. Taps and deletions
 * index the same list, so m_sessions and the table's rows have to change together.
 */
#include "messaging/MessageListViewController.h"

#include "base/NotificationCenter.h"
#include "data/roads/SettledChanges.h"
#include "data/store/MessageSessionDao.h"
#include "data/store/SessionIds.h"
#include "messaging/MessageSessionCell.h"
#include "messaging/MessageViewController.h"
#include "base/BroadcastNames.h"
#include "platform/DeviceMetrics.h"
#include "platform/NavigationController.h"
#include "widgets/screen/MainDrawer.h"
#include "widgets/screen/Routes.h"
#include "widgets/controls/TabbarView.h"

#include <QTimer>

#include <algorithm>

namespace {
// The same identifier asks the table for a spare cell and names a newly built one; if the two
// differed, no cell would ever be found for reuse.
const QString kCellId = QStringLiteral("MessageSessionCell");
constexpr qreal kRowHeight = 75.0;
constexpr int kTabBarHeight = TabbarView::kHeight;
}

MessageListViewController::MessageListViewController(QWidget *parent)
    : BaseViewController(parent)
{
    // Registered as its own observer, the screen is called on the main thread, also
    // for the broadcasts of the push thread.
    NotificationCenter::defaultCenter().addObserver(this, BroadcastNames::kPublicAttention,
                                                    [this](const Notification &) { setNeedsRefresh(); });
    // A group's chat retitled by a rename that settled, or whose finding ended.
    connect(&SettledChanges::instance(), &SettledChanges::groupChanged, this, [this] { setNeedsRefresh(); });
}

MessageListViewController::~MessageListViewController()
{
    // The block registered in the constructor captures this as a bare pointer, so its registration
    // must not outlive the screen.
    NotificationCenter::defaultCenter().removeObserver(this);
}

void MessageListViewController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("MessageListViewController { background: white; }"));
    addTitleBarWithBackBtn(QStringLiteral("信息"), false);
    const QSizeF screen = DeviceMetrics::screenSize();
    m_table = new TableView(this);
    // The tab bar lies over the bottom of the tab; the table ends above it, so the last
    // session scrolls into sight whole.
    m_table->setGeometry(0, DeviceMetrics::topBarHeight(), int(screen.width()),
                         int(screen.height()) - DeviceMetrics::topBarHeight() - kTabBarHeight);
    m_table->setRowHeight(kRowHeight);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    m_table->setAlwaysBounceVertical(false);
    setExtraCellLineHidden(m_table);
    m_table->show();
    refreshTableView();
}

void MessageListViewController::refreshTableView()
{
    // Cleared first, so a direct refresh also serves one that is still queued: its timer then
    // finds the flag down and does nothing.
    m_refreshPending = false;
    QList<MessageSession> rows = MessageSessionDao::getAllMessageSession(m_sessions);
    // Rows read back exactly as they were shown leave the table as it is.
    const bool same = rows.size() == m_sessions.size()
                      && std::equal(rows.cbegin(), rows.cend(), m_sessions.cbegin(),
                                    [](const MessageSession &a, const MessageSession &b) {
                                        // A digest of 0 never counts as equal, not even to another
                                        // 0, so such a row forces a reload.
                                        return a.rowDigest() != 0 && a.rowDigest() == b.rowDigest();
                                    });
    // The swap comes before reloadData, because the table reads its rows from m_sessions while it
    // reloads.
    m_sessions = std::move(rows);
    if (m_table && !same)
        m_table->reloadData();
    // Sent after each read, also when the table was left as it was.
    emit refreshed();
}

void MessageListViewController::setNeedsRefresh()
{
    if (m_refreshPending)
        return;
    m_refreshPending = true;
    // With this as the context object, Qt drops the call if the screen is destroyed before the
    // timer fires.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshPending)
            refreshTableView();
    });
}

int MessageListViewController::numberOfRowsInSection(TableView *, int)
{
    return m_sessions.size();
}

qreal MessageListViewController::heightForRowAtIndexPath(TableView *, const IndexPath &)
{
    return kRowHeight;
}

TableViewCell *MessageListViewController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // The cast holds because the only cells made under kCellId are the ones built below.
    auto *cell = static_cast<MessageSessionCell *>(table->dequeueReusableCellWithIdentifier(kCellId));
    if (!cell)
        cell = new MessageSessionCell(kCellId);
    // QList::at needs an index in range. A row outside the list still gets a cell, only without a
    // session set on it.
    if (indexPath.row >= 0 && indexPath.row < m_sessions.size())
        cell->setSession(m_sessions.at(indexPath.row));
    return cell;
}

void MessageListViewController::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    // Done before the checks, so the highlight goes even when the tap leads nowhere.
    table->deselectRowAtIndexPath(indexPath, true);
    NavigationController *nav = MainDrawer::navigationController();
    if (!nav || indexPath.row < 0 || indexPath.row >= m_sessions.size())
        return;
    // A reference into m_sessions: the list must not be re-read or changed before its last use
    // below.
    const MessageSession &session = m_sessions.at(indexPath.row);
    const QString id = session.sess_id().value_or(QString());
    if (SessionIds::isInbox(id)) {
        Routes::push(Routes::verificationInbox(session));
        return;
    }
    auto *chat = new MessageViewController;
    // Set before the push, since the chat resolves its session once, in viewDidLoad.
    chat->setSession(session);
    nav->pushViewController(chat, false);
}

bool MessageListViewController::canEditRowAtIndexPath(TableView *, const IndexPath &)
{
    return true;
}

QString MessageListViewController::titleForDeleteConfirmationButtonForRowAtIndexPath(TableView *, const IndexPath &)
{
    return QStringLiteral("删除");
}

void MessageListViewController::commitDeleteForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.row < 0 || indexPath.row >= m_sessions.size())
        return;
    // The session row goes; its messages stay and show again when it comes back.
    MessageSessionDao::deleteMessageSession(m_sessions.at(indexPath.row).sess_id().value_or(QString()));
    // The id was read above while the row was still there. The entry leaves m_sessions before the
    // table drops its row, so that numberOfRowsInSection already gives the smaller count.
    m_sessions.removeAt(indexPath.row);
    table->deleteRowAtIndexPath(indexPath, true);
}
