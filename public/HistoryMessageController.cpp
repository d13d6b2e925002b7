/*
 * Asks the server for an account's past messages and lays them out as read-only chat rows.
 * viewDidLoad builds the table and sends the request; the reply replaces m_msgList and reloads the
 * table, whose callbacks then read that list by row. Height and cell are both worked out from a
 * message and the one before it, so the two must keep using the same neighbour. A tap is sent on
 * by media type to the voice player, a web page or the picture viewer. The account id has to be
 * set before viewDidLoad runs, since it is read there.
 */
#include "public/HistoryMessageController.h"

#include "base/Clock.h"
#include "base/StringPlugins.h"
#include "data/DataEngine.h"
#include "data/FileAddress.h"
#include "data/StorageEngine.h"
#include "data/store/PublicAccountDao.h"
#include "platform/DeviceMetrics.h"
#include "platform/UiLog.h"
#include "widgets/chat/GroupSenders.h"
#include "widgets/chat/MessageAudioRecoder.h"
#include "widgets/chat/MessageCells.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/chat/PublicCardCell.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/chat/UrlCell.h"

#include <QFileInfo>
#include <QTimer>

namespace {
QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// Gives text only for a value held as a string: a number, a map or a missing key yields an empty
// string, not a converted one.
QString extraText(const Message &message, const char *key)
{
    const QVariant value = message.getValue(QLatin1String(key));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

QString media(const Message &message)
{
    return text(message.mediaType());
}
} // namespace

HistoryMessageController::HistoryMessageController(QWidget *parent)
    : BaseViewController(parent)
{
    m_heightForCell.reserve(10);
}

void HistoryMessageController::viewDidLoad()
{
    BaseViewController::viewDidLoad();
    setStyleSheet(QStringLiteral("HistoryMessageController { background: white; }"));
    // An id does not guarantee a stored account. Later code therefore tests m_publicAccount and
    // falls back to an empty title, no picture or the bare id.
    m_publicAccount = m_publicId.isEmpty() ? std::nullopt : PublicAccountDao::queryForId(m_publicId);
    // Without an id there is nothing to ask for: the screen stops at its title bar, with no table
    // made and no request sent.
    if (m_publicId.isEmpty()) {
        addTitleBarWithBackBtn(QStringLiteral("未知公众号"), true);
        return;
    }
    m_heightForCell.clear();
    // A session for the cells only (never stored): the received rows show the
    // account's picture.
    m_session.initWithData(QStringLiteral("sessionId"), QStringLiteral("sessionType"), m_publicId, QString(), QString(),
                           m_publicAccount ? m_publicAccount->headImg() : std::nullopt, QStringLiteral("1"),
                           Clock::now(), std::nullopt);
    addTitleBarWithBackBtn(m_publicAccount ? text(m_publicAccount->appName()) : QString(), true);
    const int top = DeviceMetrics::topBarHeight();
    // A width or height of zero falls back to the screen's, so the table still gets a usable
    // frame.
    const int W = width() > 0 ? width() : int(DeviceMetrics::screenSize().width());
    const int H = height() > 0 ? height() : int(DeviceMetrics::screenSize().height());
    m_messageTableview = new TableView(this);
    m_messageTableview->setGeometry(0, top, W, H - top);
    m_messageTableview->setSeparatorStyle(TableView::SeparatorNone);
    m_messageTableview->setBackgroundColor(QColor::fromRgbF(0.937, 0.937, 0.937, 0.9));
    m_messageTableview->setRowHeight(44);
    m_messageTableview->setDataSource(this);
    m_messageTableview->setDelegate(this);
    m_messageTableview->show();
    getHistoryMessageData();
}

void HistoryMessageController::getHistoryMessageData()
{
    ScreenRequest(this, QStringLiteral("queryAppHisMass"), {{QStringLiteral("publicId"), m_publicId}})
        .failureNotice(QStringLiteral("获取历史消息失败！"))
        .done([this](const QVariant &data) {
            // Gathered apart from m_msgList and assigned whole, so a further fetch replaces the
            // list instead of adding to it.
            QList<Message> messages;
            const QVariantList records = data.toMap().value(QStringLiteral("msgs")).toList();
            for (const QVariant &element : records) {
                const QVariantMap record = element.toMap();
                const QVariant content = record.value(QStringLiteral("content"));
                // A record that is not one is skipped on its own.
                if (content.typeId() != QMetaType::QVariantMap) {
                    qCInfo(lcUi) << "history: a record without its content skipped";
                    continue;
                }
                const QVariant id = record.value(QStringLiteral("id"));
                Message message;
                message.initWithData(content.toMap(), id.isValid() ? std::optional<QString>(id.toString()) : std::nullopt,
                                     StringPlugins::dateFromString(record.value(QStringLiteral("update_time")).toString()));
                messages.append(message);
            }
            m_msgList = messages;
            // The kept heights belong to the previous list. A row's height also depends on the
            // message before it, which a new reply may change even where the id stays the same.
            m_heightForCell.clear();
            if (messages.isEmpty()) {
                BaseViewController::showAlertHUD(QStringLiteral("暂时没有历史消息！"));
                return;
            }
            GroupSenders::shared().reset();
            m_messageTableview->reloadData();
        })
        .send();
}

// Looks the height up by message id and measures only on a miss. Zero doubles as "not kept", so a
// message measured at 0 is measured again on each call. A row outside the list has height 0.
qreal HistoryMessageController::cellForEachHeight(int row)
{
    if (row < 0 || row >= m_msgList.size())
        return 0;
    const Message &message = m_msgList.at(row);
    const QString id = text(message.mID());
    const bool picture = media(message) == QLatin1String("picture");
    if (!picture) {
        const qreal kept = m_heightForCell.value(id, 0);
        if (kept != 0)
            return kept;
    }
    // The first row has no neighbour, which the null pointer says. The pointer leads into
    // m_msgList and must not outlive this call.
    const Message *previous = row > 0 ? &m_msgList.at(row - 1) : nullptr;
    const qreal W = DeviceMetrics::screenSize().width();
    const qreal height = MessageRowHeight::height(message, previous, W, true, false);
    if (!picture)
        m_heightForCell.insert(id, height);
    return height;
}

int HistoryMessageController::numberOfRowsInSection(TableView *, int)
{
    return int(m_msgList.size());
}

qreal HistoryMessageController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    return cellForEachHeight(indexPath.row);
}

TableViewCell *HistoryMessageController::cellForRowAtIndexPath(TableView *table, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= m_msgList.size())
        return nullptr;
    const Message &message = m_msgList.at(row);
    const Message *previous = row > 0 ? &m_msgList.at(row - 1) : nullptr;
    TableViewCell *cell = MessageCells::cellFor(table, message, previous, m_session, m_publicId, true);
    // A bubble here is only read: its row shows no selection.
    const MessageRowHeight::Kind kind = MessageRowHeight::kindOf(message, true);
    if (kind == MessageRowHeight::Kind::Send || kind == MessageRowHeight::Kind::Receive)
        cell->setSelectionStyle(TableViewCell::SelectionNone);
    return cell;
}

QString HistoryMessageController::localFileOf(const Message &message)
{
    // The records come from the server: a "file" is read only inside the user's own
    // folder, never anywhere else on the device.
    const QString file = extraText(message, "file");
    return !file.isEmpty() && FileAddress::isFileInsideUserFolder(file) ? file : QString();
}

// For one's own picture the local file comes first and the address in the message text second. A
// received picture is taken from its "url" alone; its "file" is not looked at.
QString HistoryMessageController::picturePath(const Message &message)
{
    if (message.isMine()) {
        const QString file = localFileOf(message);
        if (!file.isEmpty())
            return file;
        return FileAddress::absoluteUrl(text(message.text()));
    }
    return FileAddress::absoluteUrl(extraText(message, "url"));
}

// A link row takes its address from UrlCell::link, a news row from the first article only,
// whatever number the card holds. Without articles the result is empty, and
// didSelectRowAtIndexPath then opens nothing.
QString HistoryMessageController::pageOf(const Message &message)
{
    if (media(message) == QLatin1String("url"))
        return FileAddress::absoluteUrl(UrlCell::link(message).value(QStringLiteral("url")).toString());
    const QVariantList articles = PublicCardCell::articles(message);
    if (articles.isEmpty())
        return QString();
    // A whole address opens as it is; a path lies under the file engine, as in the chat.
    return FileAddress::absoluteUrl(articles.first().toMap().value(QStringLiteral("Url")).toString());
}

void HistoryMessageController::didSelectRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    const int row = indexPath.row;
    if (row < 0 || row >= m_msgList.size())
        return;
    // A copy, so the rest of the tap keeps a valid message even if m_msgList is replaced
    // meanwhile.
    const Message message = m_msgList.at(row);
    const QString kind = media(message);
    if (kind == QLatin1String("audio")) {
        playVoice(message);
    } else if (kind == QLatin1String("news") || kind == QLatin1String("url")) {
        const QString page = pageOf(message);
        if (page.isEmpty())
            return;
        // The page is opened under the stored account's appId; where no account is stored, the id
        // given to the screen takes its place.
        Routes::push(
            Routes::webPage(page, m_publicAccount ? m_publicAccount->appId() : std::optional<QString>(m_publicId)));
    } else if (kind == QLatin1String("picture")) {
        const QString path = picturePath(message);
        if (path.isEmpty())
            return;
        Routes::push(Routes::pictureViewer(path));
    }
}

// Tries the sources from nearest to farthest: the record's own local file, a copy kept for the
// clip's address, then a download. Text that does not give a web address ends the attempt without
// a notice.
void HistoryMessageController::playVoice(const Message &message)
{
    // Made on the first voice tap and reused by later ones.
    if (!m_recorder)
        m_recorder = new MessageAudioRecoder(this);
    const QString local = localFileOf(message);
    if (!local.isEmpty()) {
        m_recorder->playRecordSoundWithURL(QUrl::fromLocalFile(local));
        return;
    }
    const QString url = FileAddress::absoluteUrl(text(message.text()));
    if (!FileAddress::isWebAddress(url))
        return;
    // The returned path counts only if a file is really there; otherwise the clip is downloaded.
    const QString copy = StorageEngine::reloadNetFile(url);
    if (QFileInfo::exists(copy))
        m_recorder->playRecordSoundWithURL(QUrl::fromLocalFile(copy));
    else
        // Fetched off the main thread; the clip plays once it has arrived.
        m_recorder->downLoadAndPlayVoice(url);
}
