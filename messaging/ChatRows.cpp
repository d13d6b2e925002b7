#include "messaging/ChatRows.h"

#include "data/roads/ChatRoads.h"
#include "data/store/MessageDao.h"
#include "data/store/SessionIds.h"
#include "messaging/ChatRowHeights.h"
#include "messaging/MessageListModel.h"
#include "platform/DeviceMetrics.h"
#include "platform/Gestures.h"
#include "widgets/chat/GroupSenders.h"
#include "widgets/chat/MessageCells.h"
#include "widgets/chat/MessageRowHeight.h"

#include <cmath>

namespace {
// Rows laid out exactly beyond the view, above and below, so that a scroll of up to
// a screen finds its rows measured.
constexpr qreal kMeasureAhead = 1.0; // screens

int screenWidth()
{
    return int(DeviceMetrics::screenSize().width());
}
} // namespace

ChatRows::ChatRows(QObject *parent)
    : QObject(parent)
    , m_model(new MessageListModel(this))
{
    ChatRowHeights::Rows rows;
    rows.guess = [this](int row) {
        return ChatRowHeights::guessOf(m_model->rows(), row, m_publicSession, m_groupSession);
    };
    rows.key = [this](int row) {
        const QByteArrayView id = m_model->rows().at(row).bytes(MessageRows::Id);
        if (id.isEmpty())
            return QString();
        const qreal room = ChatRowHeights::guessOf(m_model->rows(), row, m_publicSession, m_groupSession).known;
        return QString::fromUtf8(id) + QLatin1Char('\x1f') + QString::number(int(room));
    };
    rows.measure = [this](int row) {
        const std::optional<Message> previous = m_model->previousOf(row);
        return MessageRowHeight::height(m_model->messageAt(row), previous ? &*previous : nullptr,
                                        screenWidth(), m_publicSession, m_groupSession);
    };
    m_heights = std::make_unique<ChatRowHeights>(std::move(rows));
}

ChatRows::~ChatRows()
{
    // The table, a widget of the screen, may outlive the rows by a moment.
    if (m_table) {
        m_table->setDataSource(nullptr);
        m_table->setDelegate(nullptr);
    }
}

TableView *ChatRows::makeTable(QWidget *screen, const QString &sessionId, bool publicSession)
{
    m_sessionId = sessionId;
    m_publicSession = publicSession;
    m_groupSession = SessionIds::groupOf(sessionId).has_value();
    m_heights->setChatDefaults(screenWidth(), m_publicSession);

    m_table = new TableView(screen);
    m_table->setObjectName(QStringLiteral("messageTableview"));
    m_table->setSeparatorStyle(TableView::SeparatorNone);
    m_table->setBackgroundColor(QColor::fromRgbF(239 / 255.0, 239 / 255.0, 239 / 255.0, 0.9));
    m_table->setRowHeight(44);
    m_table->setDataSource(this);
    m_table->setDelegate(this);
    auto *longPress = new LongPressGestureRecognizer(m_table, 1.0);
    connect(longPress, &GestureRecognizer::recognized, this, [this](GestureRecognizer *press) {
        if (press->state() != GestureRecognizer::Began)
            return;
        if (const std::optional<IndexPath> index = m_table->indexPathForRowAtPoint(press->locationInView(m_table->contentView())))
            emit longPressed(*index);
    });
    connect(m_table, &ScrollView::didScroll, this, [this]() { measureRowsInSight(); });
    return m_table;
}

std::optional<Message> ChatRows::messageAt(int row) const
{
    if (row < 0 || row >= m_model->rowCount())
        return std::nullopt;
    return m_model->messageAt(row);
}

void ChatRows::reload(bool scrollToEnd)
{
    if (!m_table || m_sessionId.isEmpty())
        return;
    const bool opening = m_table->numberOfRowsInSection(0) == 0;
    const int firstChanged = m_model->setRows(MessageDao::queryRowsBySessionId(m_sessionId));
    GroupSenders::shared().reset();
    m_heights->reload(m_model->rowCount(), firstChanged);
    // The rows at the end are measured before the list shows them, so that it opens
    // with its last rows exactly in place.
    if (scrollToEnd)
        m_heights->measureEnd(m_table->height(), m_table->height() * kMeasureAhead);
    if (scrollToEnd && opening) {
        // A list shown for the first time opens at its end at once, without a scroll
        // through its history.
        m_table->reloadDataAtEnd();
    } else {
        m_table->reloadData();
        if (scrollToEnd)
            scrollToBottomAnimated(true);
        else
            measureRowsInSight();
    }
    emit reloaded();
}

void ChatRows::reloadSoon()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this]() {
            m_reloadQueued = false;
            reload(true);
        },
        Qt::QueuedConnection);
}

qreal ChatRows::exactHeight(int row)
{
    return m_heights->exactHeight(row);
}

void ChatRows::measureRowsInSight()
{
    if (m_measuring || !m_table || m_model->rowCount() == 0)
        return;
    m_measuring = true;
    const qreal top = m_table->contentOffset().y();
    const int before = m_heights->changes();
    const qreal y = m_heights->measureInSight(top, m_table->height(), m_table->height() * kMeasureAhead);
    if (m_heights->changes() != before) {
        m_table->reloadRowHeights();
        // A list pulled down past its top (the history header) stays as the user holds it.
        if (top >= 0 && std::abs(y - top) >= 0.5)
            m_table->setContentOffset(QPointF(0, std::clamp<qreal>(y, 0, m_table->maximumContentOffset().y())));
    }
    m_measuring = false;
}

void ChatRows::scrollToBottomAnimated(bool)
{
    if (!m_table)
        return;
    // Every caller asks for animation; a list whose content fits stays where it is.
    const qreal content = m_table->contentSize().height();
    if (content > m_table->height())
        m_table->setContentOffset(QPointF(0, content - m_table->height()), true);
}

int ChatRows::numberOfRowsInSection(TableView *, int)
{
    return m_model->rowCount();
}

qreal ChatRows::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    return m_heights->height(indexPath.row);
}

qreal ChatRows::heightForHeaderInSection(TableView *, int)
{
    return 0.01;
}

qreal ChatRows::heightForFooterInSection(TableView *, int)
{
    return 0.01;
}

TableViewCell *ChatRows::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= m_model->rowCount())
        return nullptr;
    const std::optional<Message> previous = m_model->previousOf(row);
    return MessageCells::cellFor(table, shownAsAsked(m_model->messageAt(row)), previous ? &*previous : nullptr,
                                 m_session, m_session.oppositeId().value_or(QString()), m_publicSession);
}

Message ChatRows::shownAsAsked(const Message &message)
{
    if (MessageRowHeight::kindOf(message, m_publicSession) != MessageRowHeight::Kind::Sign
        || message.getValue(QStringLiteral("signState")).toString() == QLatin1String("1"))
        return message;
    const QString id = message.mID().value_or(QString());
    if (id.isEmpty() || !ChatRoads::signForOut(id))
        return message;
    // Its receipt is out (asked on any screen, or being found out): the card shows it
    // signed for, as asked, until the receipt ends; then the rows are read again, a
    // refused receipt's card showing 签收 again.
    if (!m_signsFollowed.contains(id)
        && ChatRoads::whenSignForEnds(message, this, [this, id] {
               m_signsFollowed.remove(id);
               // After the receipt's own steps: its row stored, every chat told.
               QMetaObject::invokeMethod(this, [this] { reload(false); }, Qt::QueuedConnection);
           }))
        m_signsFollowed.insert(id);
    Message shown = message;
    shown.putValues(QVariantMap{{QStringLiteral("signState"), QStringLiteral("1")}});
    return shown;
}

void ChatRows::didSelectRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    table->deselectRowAtIndexPath(indexPath, false);
    if (const std::optional<Message> message = messageAt(indexPath.row))
        emit tapped(*message);
}
