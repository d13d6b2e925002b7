#pragma once

#include "data/store/Message.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

class MessageAudioRecoder;
class QWidget;

// What a tap on a chat row does: an own or received voice clip plays (a received one
// from its downloaded copy, fetched first when there is none), a picture opens in the
// picture viewer, a link or a news card opens its page in the web view, and a
// sign-for notice not yet signed sends its receipt. Made by the chat screen, which
// passes on its rows' taps and reloads its list when a receipt has been answered.
class ChatTaps : public QObject
{
    Q_OBJECT
public:
    // `screen` holds the busy overlay of a receipt and owns the taps.
    explicit ChatTaps(QWidget *screen);

    // The public account whose pages the web view opens (its id, handed to the page).
    void setPublicId(const std::optional<QString> &publicId) { m_publicId = publicId; }

    // A tap on `message`, a row of a public account's chat when `publicSession`.
    void tap(const Message &message, bool publicSession);
    // Opens a web page by the address rule; anything but http and https stays closed.
    void openPage(const QString &address);

    // Picture address of a row: an own message's local file (inside the documents
    // folder) as it is, else its text (own) or its "url" (received) by the address rule.
    static QString picturePath(const Message &message);
    // The local file an own voice clip may be played from, or empty.
    static QString ownVoiceFile(const Message &message);

signals:
    // A sign-for receipt ended without the server taking it: the card is drawn again as
    // it stands (one the server took is drawn again by every chat of the account).
    void signedFor();

private:
    void playVoice(const Message &message);
    MessageAudioRecoder *recorder();
    void showPicture(const QString &address);
    void signFor(const Message &message);

    QWidget *m_screen;
    std::optional<QString> m_publicId;
    // The clip player, made at the first clip played: a chat that plays nothing sets
    // up no recorder.
    QPointer<MessageAudioRecoder> m_recorder;
};
