#pragma once

#include "platform/AudioPlayer.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

class AudioRecorder;

// Told the input level (1 to 14) once a second while a recording runs.
class MessageAudioRecoderDelegate
{
public:
    virtual ~MessageAudioRecoderDelegate() = default;
    virtual void detectionVoiceWithRecorder(int level) { Q_UNUSED(level) }
};

// One voice clip: records AAC in MPEG-4 (44.1 kHz, mono, 16-bit) into a file of
// its own in the documents folder, samples the level while recording, and plays
// voice files, one at a time.
class MessageAudioRecoder : public QObject
{
    Q_OBJECT
public:
    // A new file "<documents>/audio_<N>_iOS.aac" with a random N.
    explicit MessageAudioRecoder(QObject *parent = nullptr);
    explicit MessageAudioRecoder(const QUrl &fileUrl, QObject *parent = nullptr);
    ~MessageAudioRecoder() override;

    // Sets up the recorder for the file, with metering; nothing is recorded yet.
    void audioSettingWithFileURL(const QUrl &fileUrl);

    // False when the recorder cannot prepare (no input, the file cannot be made).
    bool startRecorder();
    void pauseRecorder();
    void continueRecorder();
    // Stops recording and the level sampling; the file stays where it is.
    QUrl completeRecorder();
    // Whether the last recording put sound into a file that exists.
    bool hasRecordedAudio() const;

    // The timer's action: reads the peak level and tells the delegate.
    void detectionVoice();
    // Peak level v (linear, 0 to 1) to a level from 1 to 14.
    static int voiceLevel(double v);

    // Plays a local file, unless a clip of this recorder is playing now.
    void playRecordSoundWithURL(const QUrl &fileUrl);
    // Fetches a clip by its address into the user's folder and plays it; nothing
    // when the fetch fails. The fetch runs off the main thread.
    void downLoadAndPlayVoice(const QString &address);

    // A file "audio_%d_iOS.aac" of a fresh random number, in the documents folder.
    static QUrl newRecordingUrl();

    QUrl urlPlay() const { return m_urlPlay; }
    bool ispase() const { return m_ispase; }
    bool isRecording() const;
    QTimer *timer() const { return m_timer; }
    AudioPlayer *avPlay() const { return m_avPlay; }
    AudioRecorder *recorder() const { return m_recorder; }
    MessageAudioRecoderDelegate *delegate() const { return m_delegate; }
    void setDelegate(MessageAudioRecoderDelegate *delegate) { m_delegate = delegate; }

private:
    QTimer *m_timer = nullptr;
    bool m_ispase = false;
    QUrl m_urlPlay;
    AudioRecorder *m_recorder = nullptr;
    QPointer<AudioPlayer> m_avPlay;
    MessageAudioRecoderDelegate *m_delegate = nullptr;
};
