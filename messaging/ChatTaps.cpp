#include "messaging/ChatTaps.h"

#include "base/AppPaths.h"
#include "base/JsonText.h"
#include "data/FileAddress.h"
#include "data/StorageEngine.h"
#include "data/roads/ChatRoads.h"
#include "platform/UiLog.h"
#include "widgets/chat/MessageAudioRecoder.h"
#include "widgets/chat/MessageRowHeight.h"
#include "widgets/chat/PublicCardCell.h"
#include "widgets/screen/Routes.h"
#include "widgets/screen/BaseViewController.h"
#include "widgets/screen/ScreenRequest.h"
#include "widgets/chat/UrlCell.h"

#include <QFileInfo>
#include <QUrl>
#include <QWidget>

namespace {
using JsonText::textOf;
QString extraText(const Message &message, const char *key)
{
    const QVariant value = message.getValue(QLatin1String(key));
    return value.isValid() && !value.isNull() ? value.toString() : QString();
}
} // namespace

ChatTaps::ChatTaps(QWidget *screen)
    : QObject(screen)
    , m_screen(screen)
{
}

QString ChatTaps::ownVoiceFile(const Message &message)
{
    if (!message.isMine())
        return QString(); // a peer's record may name any path
    const QString file = extraText(message, "file");
    return FileAddress::isFileInside(file, AppPaths::documentsFolder()) ? file : QString();
}

QString ChatTaps::picturePath(const Message &message)
{
    if (message.isMine()) {
        const QString file = ownVoiceFile(message);
        if (!file.isEmpty())
            return file;
        return FileAddress::absoluteUrl(message.text().value_or(QString()));
    }
    return FileAddress::absoluteUrl(extraText(message, "url"));
}

void ChatTaps::tap(const Message &message, bool publicSession)
{
    const QString media = message.mediaType().value_or(QString());
    switch (MessageRowHeight::kindOf(message, publicSession)) {
    case MessageRowHeight::Kind::Send:
    case MessageRowHeight::Kind::Receive:
        if (media == QLatin1String("audio"))
            playVoice(message);
        else if (media == QLatin1String("picture"))
            showPicture(picturePath(message));
        break;
    case MessageRowHeight::Kind::Url:
        openPage(textOf(UrlCell::link(message), "url"));
        break;
    case MessageRowHeight::Kind::SingleNews:
    case MessageRowHeight::Kind::MultipleNews: {
        const QVariantList articles = PublicCardCell::articles(message);
        if (!articles.isEmpty())
            openPage(textOf(articles.first().toMap(), "Url"));
        break;
    }
    case MessageRowHeight::Kind::Sign:
        signFor(message);
        break;
    case MessageRowHeight::Kind::Empty:
        break;
    }
}

void ChatTaps::openPage(const QString &address)
{
    if (address.isEmpty())
        return;
    const QString url = FileAddress::absoluteUrl(address);
    // Only web pages open in the web view.
    if (!FileAddress::isWebAddress(url)) {
        qCInfo(lcUi) << "chat: not a web page, not opened";
        return;
    }
    Routes::push(Routes::webPage(url, m_publicId));
}

MessageAudioRecoder *ChatTaps::recorder()
{
    if (!m_recorder)
        m_recorder = new MessageAudioRecoder(this);
    return m_recorder;
}

void ChatTaps::playVoice(const Message &message)
{
    const QString local = ownVoiceFile(message);
    if (!local.isEmpty()) {
        recorder()->playRecordSoundWithURL(QUrl::fromLocalFile(local));
        return;
    }
    const QString url = FileAddress::absoluteUrl(message.text().value_or(QString()));
    if (!FileAddress::isWebAddress(url))
        return;
    const QString copy = StorageEngine::reloadNetFile(url);
    if (QFileInfo::exists(copy))
        recorder()->playRecordSoundWithURL(QUrl::fromLocalFile(copy));
    else
        // Fetched off the main thread; the clip plays once it has arrived (and only a
        // whole, successful download is kept).
        recorder()->downLoadAndPlayVoice(url);
}

void ChatTaps::showPicture(const QString &address)
{
    if (address.isEmpty())
        return;
    Routes::push(Routes::pictureViewer(address));
}

void ChatTaps::signFor(const Message &message)
{
    if (extraText(message, "signState") == QLatin1String("1"))
        return;
    // The notice is signed for in the store, chat or not, and every chat of the account
    // redraws it (SettledChanges); a tap while its receipt is out, in this chat or one
    // opened again, sends nothing and waits for that receipt under the prompt.
    ScreenRequest(this, ChatRoads::signFor(message))
        .busy(m_screen, QStringLiteral("正在签收..."), false)
        .clearingAllOverlays(false)
        .replied([this](const ScreenRequest::Reply &reply) {
            // Not known: said so, and found out (the card shows 已签收 once it is).
            if (auto *screen = qobject_cast<BaseViewController *>(m_screen); screen && reply.unknown())
                screen->showAlertHUD(CommandRoad::unknownText());
            if (!reply.accepted())
                emit signedFor();
        })
        .send();
}
