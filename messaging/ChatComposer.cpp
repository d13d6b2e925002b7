#include "messaging/ChatComposer.h"

#include "data/DataEngine.h"
#include "data/roads/PublicRoads.h"
#include "data/store/MessageDao.h"
#include "messaging/ChatTaps.h"
#include "platform/ChoiceDialog.h"
#include "platform/UiLog.h"
#include "widgets/screen/ScreenRequest.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QUrl>
#include <QWidget>

namespace {
// A message the store refused is not sent: the user is told, and what was typed stays.
const QString kNotStored = QStringLiteral("消息保存失败，未发送！");

// The first word of the list found in the text (plain, case-sensitive substring); an
// empty word never matches.
std::optional<QString> sensitiveWordIn(const QString &text, const QStringList &words)
{
    for (const QString &word : words) {
        // Every text "contains" the empty text: an empty word would refuse everything.
        if (!word.isEmpty() && text.contains(word, Qt::CaseSensitive))
            return word;
    }
    return std::nullopt;
}
} // namespace

ChatComposer::ChatComposer(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{
}

bool ChatComposer::sendText(const QString &text)
{
    if (text.isEmpty()) {
        emit notice(QStringLiteral("不能发送空消息！"));
        return false;
    }
    return send(QStringLiteral("text"), text, QVariantMap());
}

bool ChatComposer::passesWordCheck(const QString &text)
{
    DataEngine *hub = DataEngine::getInstance();
    std::optional<QStringList> words = hub->keyWordList();
    if (!words) {
        // Not in memory yet: the stored list serves this very text. Only with none
        // stored does the text go unchecked while the server is asked for one.
        hub->loadKeyWordList();
        words = hub->keyWordList();
    }
    if (!words)
        return true;
    const std::optional<QString> word = sensitiveWordIn(text, *words);
    if (!word)
        return true;
    emit refused(QStringLiteral("' %1 '为敏感词,请更改后再发送！").arg(*word));
    return false;
}

bool ChatComposer::send(const QString &mediaType, const QString &text, const QVariantMap &params)
{
    if (!m_peer)
        return false;
    if (mediaType == QLatin1String("text") && !passesWordCheck(text))
        return false;
    if (!ChatRoads::send(*m_peer, mediaType, text, params)) {
        emit notice(kNotStored);
        return false;
    }
    return true;
}

void ChatComposer::sendMediaFile(QVariantMap params, const QString &mediaType, const QString &servicePath)
{
    if (!m_peer)
        return;
    const std::optional<QString> id = ChatRoads::storePlaceholder(*m_peer, mediaType, params);
    if (!id) {
        emit notice(kNotStored);
        return;
    }
    params.insert(QStringLiteral("waitSendId"), *id);
    emit placeholderStored();
    ChatRoads::upload(params.value(QStringLiteral("file")).toString(), servicePath, params);
}

void ChatComposer::sendVoiceClip(const QUrl &fileUrl, int seconds)
{
    if (seconds < 1)
        return;
    const QString path = fileUrl.toLocalFile();
    sendMediaFile(QVariantMap{{QStringLiteral("file"), path},
                              {QStringLiteral("filename"), QFileInfo(path).fileName()},
                              {QStringLiteral("length"), QString::number(seconds)}},
                  QStringLiteral("audio"), QStringLiteral("message"));
}

void ChatComposer::pickPicture()
{
    if (m_picturePicker)
        m_picturePicker->deleteLater();
    m_picturePicker = new TakePhotoController(m_screen);
    m_picturePicker->setType(1);
    m_picturePicker->setIsEdit(true);
    QPointer<ChatComposer> self(this);
    m_picturePicker->setBlockComplete([self](const QImage &, const QVariantMap &params) {
        if (self)
            self->sendMediaFile(params, QStringLiteral("picture"), QStringLiteral("HEAD_IMG"));
    });
    m_picturePicker->startTakePhotoFromViewControl(m_screen);
}

void ChatComposer::resendText(const Message &message)
{
    const QString text = message.text().value_or(QString());
    // Refused now by a newer list: the failed message stays as it is, and so does what
    // the user is typing.
    if (!passesWordCheck(text))
        return;
    // The failed row goes only once its text is stored again as the new record; what
    // the user is typing meanwhile stays in the input.
    if (!ChatRoads::send(*m_peer, QStringLiteral("text"), text, QVariantMap())) {
        emit notice(kNotStored);
        return;
    }
    MessageDao::deleteMessageById(message.mID().value_or(QString()));
    emit rowReplaced();
}

void ChatComposer::longPress(const Message &message)
{
    if (!m_peer)
        return;
    // A send whose outcome is not known is not sent again by itself: whether the server
    // has it is found out now, and the row says what is found (sent, or failed). The user
    // may still choose to send it again, knowing the peer may then get it twice.
    if (ChatRoads::findOut(message)) {
        const QPointer<ChatComposer> self(this);
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("这条消息可能已经发出，正在查询。仍要重新发送吗？"),
                                    QStringLiteral("取消"), {QStringLiteral("重新发送")},
                                    [self, message](ChoiceDialog *, int index) {
                                        // Answered while the row was still not known.
                                        const std::optional<Message> row =
                                            MessageDao::queryMsgByID(message.mID().value_or(QString()));
                                        if (index == 1 && self && row
                                            && ChatRoads::stateOf(*row) == QLatin1String("unknown"))
                                            self->sendAgain(*row);
                                    });
        alert->setTag(kSendAgainTag);
        alert->show(m_screen);
        return;
    }
    // Only the user's own failed messages go out again: a received record may carry
    // any state and any local path.
    if (message.isMine() && ChatRoads::stateOf(message) == QLatin1String("false")) {
        sendAgain(message);
        return;
    }
    if (message.mediaType() == QStringLiteral("text")) {
        QGuiApplication::clipboard()->setText(message.text().value_or(QString()));
        emit notice(QStringLiteral("成功复制到剪贴板"));
    }
}

void ChatComposer::sendAgain(const Message &message)
{
    const QString media = message.mediaType().value_or(QString());
    if (media == QLatin1String("text")) {
        resendText(message);
        return;
    }
    const QString id = message.mID().value_or(QString());
    const QString text = message.text().value_or(QString());
    if (!text.isEmpty()) {
        // Uploaded, not sent: the same address goes out again as a new record.
        const QVariantMap params{{QStringLiteral("file"), message.getValue(QStringLiteral("file"))},
                                 {QStringLiteral("filename"), message.getValue(QStringLiteral("filename"))},
                                 {QStringLiteral("length"), message.length().value_or(QString())}};
        if (!ChatRoads::send(*m_peer, media, text, params)) {
            emit notice(kNotStored);
            return;
        }
        MessageDao::deleteMessageById(id);
        emit rowReplaced();
        return;
    }
    // Not uploaded: the file goes up again for the same placeholder.
    const QString file = ChatTaps::ownVoiceFile(message);
    if (file.isEmpty()) {
        qCInfo(lcUi) << "chat: the file of a failed message is not in the user's folder; not uploaded";
        return;
    }
    QVariantMap params = message.getOtherInfoContentMap().value_or(QVariantMap());
    params.insert(QStringLiteral("waitSendId"), id);
    // The length has a column of its own and is not among the extra fields.
    params.insert(QStringLiteral("length"), message.length().value_or(QString()));
    ChatRoads::upload(file, QStringLiteral("message"), params);
}

void ChatComposer::sendMenuEvent(const QVariant &key)
{
    // The account answers by push; a click again while this one is out shows it under way.
    ScreenRequest(nullptr, PublicRoads::sendMenuClick(m_peer ? m_peer->oppositeId : QString(), key))
        .askedOn(m_screen)
        .send();
}
