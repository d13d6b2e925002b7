#pragma once

#include "data/roads/ChatRoads.h"
#include "data/store/Message.h"
#include "widgets/screen/TakePhotoController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <optional>

class QUrl;
class QWidget;

// What the user sends from a chat: a text from the input bar (refused when empty or
// when it holds a word of the sensitive-word list), a voice clip and a picture behind
// their placeholders and uploads, the resend of an own failed message on a long press
// (or the copy of a text), and the events of a public account's menu. Made and owned
// by the chat screen, which hands it what the input bar, the list and the menu
// report; it tells the screen what to show through its signals. The chat's road
// (ChatRoads), which no screen holds up, carries each send to its end.
class ChatComposer : public QObject
{
    Q_OBJECT
public:
    // `screen` presents the picture picker and owns the composer.
    explicit ChatComposer(QWidget *screen);

    // Where the chat's records go; nothing is sent while there is none.
    void setPeer(const std::optional<ChatRoads::Recipient> &peer) { m_peer = peer; }
    const std::optional<ChatRoads::Recipient> &peer() const { return m_peer; }

    // The send button with the input's text: an empty text is refused with a notice;
    // true when the text went out (the input may then be emptied).
    bool sendText(const QString &text);
    // Checks a text against the sensitive words, then builds, stores and sends the
    // record; false when the text was refused, or when the store refused the record
    // (nothing is sent then, and a notice says so).
    bool send(const QString &mediaType, const QString &text, const QVariantMap &params);
    // The hold-to-talk view's finished clip: under a second nothing happens.
    void sendVoiceClip(const QUrl &fileUrl, int seconds);
    // Picks a picture from the album (with cropping) and sends it.
    void pickPicture();
    // The picker of the last picture asked for, while it lives.
    TakePhotoController *picturePicker() const { return m_picturePicker; }
    // A long press on a row: resends an own failed message, uploads a failed clip or
    // picture again, or copies a text. On an own message whose send is not known, it
    // looks for it in the history now and asks whether to send it again all the same
    // (the alert tagged kSendAgainTag).
    void longPress(const Message &message);
    static constexpr int kSendAgainTag = 0x5e9d;
    // The event of a public account's menu item of type "click", with the item's key.
    void sendMenuEvent(const QVariant &key);

signals:
    // A notice for the screen to show.
    void notice(const QString &text);
    // A text was refused for a word of the list: the keyboard closes and the notice
    // names the word.
    void refused(const QString &notice);
    // The placeholder of a picture or clip is stored: the list shows it now, at its end.
    void placeholderStored();
    // A failed row was replaced by a new record: the list is read again soon.
    void rowReplaced();

private:
    // The word check of a text about to go out: true when it may go.
    bool passesWordCheck(const QString &text);
    // Stores the placeholder and uploads the file.
    void sendMediaFile(QVariantMap params, const QString &mediaType, const QString &servicePath);
    void resendText(const Message &message);
    // Sends an own message (failed, or not known and chosen) again as a new record, or
    // uploads its file again.
    void sendAgain(const Message &message);

    QWidget *m_screen;
    std::optional<ChatRoads::Recipient> m_peer;
    QPointer<TakePhotoController> m_picturePicker;
};
