#pragma once

#include "widgets/chat/MessageAudioRecoder.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <memory>

class ImageView;
class QPushButton;

// Told of a finished recording: the clip's file and the time the button was held,
// in whole seconds; or, when a press records nothing that can be sent, the short
// notice to show the user.
class MessageAudioRecoderTZMDelegate
{
public:
    virtual ~MessageAudioRecoderTZMDelegate() = default;
    virtual void onRecordComplete(const QUrl &fileUrl, int seconds) { Q_UNUSED(fileUrl) Q_UNUSED(seconds) }
    virtual void onRecordFailed(const QString &notice) { Q_UNUSED(notice) }
};

// The overlay over the chat while the hold-to-talk button is held: a microphone and
// a level picture, or, once the finger slides off the button, the cancel picture
// and "松开手指，取消发送". Each press records a new clip; a release on the button
// reports it, a release off the button (or a touch the system takes away) drops it.
// A recorder that cannot start (no microphone) ends the press at once, and a clip
// without sound is dropped at the release: either way the delegate gets a notice.
class MessageAudioTZMView : public QWidget, public MessageAudioRecoderDelegate
{
    Q_OBJECT
public:
    explicit MessageAudioTZMView(const QRect &frame, QWidget *parent = nullptr);
    ~MessageAudioTZMView() override;

    // Follows the button's touches from now on.
    void setSayButtonAction(QAbstractButton *button);

    void setNormalSendImage();
    void setcancelSendImage();

    void sayTouchDown();
    void sayTouchDragInside();
    void sayTouchDragExit();
    void sayTouchUpInside();
    void sayTouchUpOutside();
    // The system took the touch away: the same as a release off the button.
    void sayTouchCancel();

    void detectionVoiceWithRecorder(int level) override;

    QDateTime recordTime() const { return m_recordTime; }
    ImageView *voiceImage() const { return m_voiceImage; }
    ImageView *micImage() const { return m_micImage; }
    ImageView *cancelImage() const { return m_cancelImage; }
    QPushButton *hitText() const { return m_hitText; }
    // The picture behind the hint line ("say_warming.png" in the cancel look), or empty.
    QString hitTextBackgroundName() const { return m_hitBackground; }
    MessageAudioRecoder *recorder() const { return m_recorder.get(); }
    QAbstractButton *sayButton() const { return m_sayButton; }
    MessageAudioRecoderTZMDelegate *delegate() const { return m_delegate; }
    void setDelegate(MessageAudioRecoderTZMDelegate *delegate) { m_delegate = delegate; }

private:
    void setHint(const QString &text, const QString &backgroundName);
    // Ends the press without a report and removes its clip.
    void dropRecording();
    void tellFailure(const QString &notice);

    QDateTime m_recordTime;
    ImageView *m_background = nullptr;
    ImageView *m_voiceImage = nullptr;
    ImageView *m_micImage = nullptr;
    ImageView *m_cancelImage = nullptr;
    QPushButton *m_hitText = nullptr;
    QString m_hitBackground;
    std::unique_ptr<MessageAudioRecoder> m_recorder;
    bool m_pressed = false;
    QPointer<QAbstractButton> m_sayButton;
    MessageAudioRecoderTZMDelegate *m_delegate = nullptr;
};
