/*
 * Chooses between a factory's player and the real one, which is defined here. The real play()
 * returns at once: the clip is decoded on the thread pool, a watcher brings it back to the
 * player's thread, and start() feeds it to the sink through a buffer. The playing flag covers the
 * decoding as well as the sound, and end() is where it is cleared and finished() is emitted.
 */
#include "platform/AudioPlayer.h"

#include "platform/AudioFileDecoder.h"
#include "platform/AudioLog.h"

#include <QAudioDevice>
#include <QAudioSink>
#include <QBuffer>
#include <QFutureWatcher>
#include <QMediaDevices>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

namespace {

QMutex factoryMutex;
AudioPlayer::Factory playerFactory;

// Decodes the whole clip on the thread pool (voice clips are short), then hands the
// samples to an audio sink in the output's own format.
class SinkAudioPlayer : public AudioPlayer
{
public:
    SinkAudioPlayer(const QString &path, QObject *parent)
        : AudioPlayer(path, parent)
    {
    }

    bool play() override
    {
        if (m_playing)
            return true;
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) {
            qCInfo(lcAudio) << "player: no audio output";
            return false;
        }
        QAudioFormat format = device.preferredFormat();
        if (!format.isValid()) {
            format.setSampleRate(44100);
            format.setChannelCount(2);
            format.setSampleFormat(QAudioFormat::Int16);
        }
        m_playing = true;
        // A child of the player, so deleting the player during decoding also removes the callback
        // that would use it.
        auto *watcher = new QFutureWatcher<std::optional<AudioFileDecoder::Clip>>(this);
        connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, device]() {
            watcher->deleteLater();
            // Stopped while decoding: end() has already run, so the clip is dropped.
            if (!m_playing)
                return;
            const std::optional<AudioFileDecoder::Clip> clip = watcher->result();
            if (!clip) {
                end();
                return;
            }
            start(device, *clip);
        });
        // The task works on copies of the path and format and does not touch the player from the
        // pool's thread.
        watcher->setFuture(QtConcurrent::run(
            [path = path(), format]() { return AudioFileDecoder::decode(path, format); }));
        return true;
    }

    void stop() override
    {
        if (!m_playing)
            return;
        if (m_sink)
            m_sink->stop();
        end();
    }

    bool isPlaying() const override { return m_playing; }

    void setVolume(qreal volume) override
    {
        // The base class keeps the value, so a volume set before the sink exists still reaches it
        // in start().
        AudioPlayer::setVolume(volume);
        if (m_sink)
            m_sink->setVolume(volume);
    }

private:
    void start(const QAudioDevice &device, const AudioFileDecoder::Clip &clip)
    {
        // The sink pulls its samples from this buffer as it plays, so the buffer has to stay until
        // end().
        m_buffer = new QBuffer(this);
        m_buffer->setData(clip.pcm);
        m_buffer->open(QIODevice::ReadOnly);
        m_sink = new QAudioSink(device, clip.format, this);
        m_sink->setVolume(volume());
        connect(m_sink, &QAudioSink::stateChanged, this, [this](QAudio::State state) {
            // Idle: every sample has been played.
            if (state == QAudio::IdleState || (state == QAudio::StoppedState && m_sink->error() != QAudio::NoError))
                stop();
        });
        m_sink->start(m_buffer);
        if (m_sink->error() != QAudio::NoError) {
            qCWarning(lcAudio) << "player: the audio output did not start" << m_sink->error();
            end();
        }
    }

    void end()
    {
        m_playing = false;
        if (m_sink) {
            // Disconnected first, so that no late state change comes back here. The deletion is
            // deferred because end() can run inside the sink's own signal.
            m_sink->disconnect(this);
            m_sink->deleteLater();
            m_sink = nullptr;
        }
        if (m_buffer) {
            m_buffer->deleteLater();
            m_buffer = nullptr;
        }
        // Emitted last, when the state is already cleared, so a receiver finds the player idle and
        // may call play() again.
        emit finished();
    }

    bool m_playing = false;
    QAudioSink *m_sink = nullptr;
    QBuffer *m_buffer = nullptr;
};

}

AudioPlayer *AudioPlayer::playerWithContentsOfFile(const QString &path, QObject *parent)
{
    // Copied under the lock and called outside it, so a factory that itself calls setFactory does
    // not deadlock.
    Factory factory;
    {
        QMutexLocker lock(&factoryMutex);
        factory = playerFactory;
    }
    if (factory)
        return factory(path, parent);
    // Opening the file here, on the caller's thread, lets an unreadable one give null at once
    // rather than a failed playback later.
    if (!AudioFileDecoder::canDecode(path))
        return nullptr;
    return new SinkAudioPlayer(path, parent);
}

void AudioPlayer::setFactory(Factory factory)
{
    QMutexLocker lock(&factoryMutex);
    playerFactory = std::move(factory);
}
