#pragma once

#include "messaging/MessageAudioTZMView.h"
#include "messaging/ZBMessageManagerFaceView.h"
#include "platform/StretchableImage.h"

#include <QPointer>
#include <QUrl>

#include <optional>

class BaseViewController;
class PictureButton;
class QAbstractButton;
class QTextEdit;

// The chat's input bar at the bottom of its screen: the mode switch, the text input,
// the hold-to-talk button, the emoticon button, and the picture and send buttons,
// which share one place (the send button while there is text to send). Beside it on
// the screen lie the emoticon panel and the hold-to-talk overlay. The bar moves up
// for the keyboard and the panel and says how much room it took; what the user asks
// for (a text sent, a picture, a recorded clip, the public account's menu) it only
// reports, and the screen does it.
class ChatInputBar : public StretchableImageView,
                     public ZBMessageManagerFaceViewDelegate,
                     public MessageAudioRecoderTZMDelegate
{
    Q_OBJECT
public:
    // The bar of `screen`, made at the screen's bottom. With `switchesMenu` (a public
    // account's chat) the mode switch shows and hides the account's menu instead of
    // moving between typing and holding to talk.
    ChatInputBar(BaseViewController *screen, bool switchesMenu);
    ~ChatInputBar() override;

    QString text() const;
    // Empties the input; the picture button comes back.
    void clearText();

    // The keyboard opens with its height (the application gives 0 when the input
    // takes the focus) or closes: the bar makes room for it, the panel goes.
    void keyboardWillShow(int height);
    void keyboardWillHide();
    // Closes the emoticon panel when it is open and gives its room back.
    void hideFaceView();
    // The public account's menu was shown (over the input) or hidden: the switch's
    // picture follows.
    void setMenuShown(bool shown);

    // The mode switch: between typing and holding to talk, or for a public account a
    // press of its menu switch.
    void switchButtonClicked();
    // Closes the keyboard, then opens or closes the emoticon panel.
    void toggleFaceView();
    // The input's text decides between the send button and the picture button.
    void textViewDidChange();
    // The panel's emoticon (appended) or delete key (the last character goes).
    void sendTheFaceStr(const std::optional<QString> &faceStr, bool isDelete) override;
    // The hold-to-talk overlay's finished clip and failed press, passed on.
    void onRecordComplete(const QUrl &fileUrl, int seconds) override;
    void onRecordFailed(const QString &notice) override;

    QTextEdit *chatInput() const { return m_chatInput; }
    PictureButton *switchButton() const { return m_switchButton; }
    PictureButton *sayButton() const { return m_sayButton; }
    PictureButton *faceBtn() const { return m_faceBtn; }
    PictureButton *pictureBtn() const { return m_pictureBtn; }
    PictureButton *sendButton() const { return m_sendButton; }
    // The emoticon panel; none until it was first opened.
    ZBMessageManagerFaceView *faceView() const { return m_faceView; }
    bool faceViewShown() const;
    // The hold-to-talk overlay; none until holding to talk was first chosen.
    MessageAudioTZMView *mp3RecordView() const { return m_mp3RecordView; }

signals:
    // The bar now sits `points` above the screen's bottom (the keyboard's or the
    // panel's height; 0 at rest): the list above it gives up as much.
    void bottomTaken(int points);
    void sendTextRequested();
    void pictureRequested();
    void voiceRecorded(const QUrl &fileUrl, int seconds);
    void recordFailed(const QString &notice);
    void menuSwitchPressed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void takeBottom(int points);
    // Makes the hold-to-talk overlay, bound to the hold-to-talk button, once.
    void makeRecordView();

    BaseViewController *m_screen;
    bool m_switchesMenu;
    QTextEdit *m_chatInput = nullptr;
    PictureButton *m_switchButton = nullptr;
    PictureButton *m_sayButton = nullptr;
    PictureButton *m_faceBtn = nullptr;
    PictureButton *m_pictureBtn = nullptr;
    PictureButton *m_sendButton = nullptr;
    // On the screen beside the bar; they go with the bar.
    QPointer<ZBMessageManagerFaceView> m_faceView; // made when first opened
    QPointer<MessageAudioTZMView> m_mp3RecordView;
    bool m_keyboardShown = false;
};
