#include "widgets/chat/MessageAudioRecoder.h"

#include "base/AppPaths.h"
#include "data/StorageEngine.h"
#include "platform/AudioPlayer.h"
#include "platform/AudioRecorder.h"
#include "platform/UiLog.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QRandomGenerator>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

namespace {
// The level is sampled once a second while recording.
constexpr int kLevelIntervalMs = 1000;
}

MessageAudioRecoder::MessageAudioRecoder(QObject *parent)
    : MessageAudioRecoder(newRecordingUrl(), parent)
{
    qCDebug(lcUi) << "voice clip" << m_urlPlay;
}

MessageAudioRecoder::MessageAudioRecoder(const QUrl &fileUrl, QObject *parent)
    : QObject(parent)
{
    audioSettingWithFileURL(fileUrl);
}

MessageAudioRecoder::~MessageAudioRecoder() = default;

QUrl MessageAudioRecoder::newRecordingUrl()
{
    // A 32-bit random number plus one, written as a signed 32-bit decimal: from 2^31
    // upward it comes out negative, and 2^32 wraps to 0.
    const qint32 n = qint32(quint32(QRandomGenerator::global()->generate() + 1u));
    return QUrl::fromLocalFile(QStringLiteral("%1/audio_%2_iOS.aac").arg(AppPaths::documentsFolder()).arg(n));
}

void MessageAudioRecoder::audioSettingWithFileURL(const QUrl &fileUrl)
{
    m_urlPlay = fileUrl;
    delete m_recorder;
    // 44.1 kHz, mono, 16-bit; AAC at the encoder's high quality.
    m_recorder = new AudioRecorder(fileUrl.toLocalFile(), AudioRecorder::Settings(), this);
    m_recorder->setMeteringEnabled(true);
}

bool MessageAudioRecoder::startRecorder()
{
    if (!m_recorder->prepareToRecord() || !m_recorder->record())
        return false;
    m_ispase = false;
    if (m_timer)
        m_timer->stop();
    else {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &MessageAudioRecoder::detectionVoice);
    }
    m_timer->start(kLevelIntervalMs);
    return true;
}

void MessageAudioRecoder::pauseRecorder()
{
    m_recorder->pause();
    m_ispase = true;
}

void MessageAudioRecoder::continueRecorder()
{
    if (!m_ispase)
        return;
    m_recorder->record();
    m_ispase = false;
}

QUrl MessageAudioRecoder::completeRecorder()
{
    m_recorder->stop();
    if (m_timer)
        m_timer->stop();
    return m_urlPlay;
}

bool MessageAudioRecoder::isRecording() const
{
    return m_recorder->isRecording();
}

bool MessageAudioRecoder::hasRecordedAudio() const
{
    const QFileInfo file(m_urlPlay.toLocalFile());
    return m_recorder->recordedFrames() > 0 && file.isFile() && file.size() > 0;
}

void MessageAudioRecoder::detectionVoice()
{
    m_recorder->updateMeters();
    const double v = std::pow(10.0, 0.05 * m_recorder->peakPowerForChannel(0));
    if (m_delegate)
        m_delegate->detectionVoiceWithRecorder(voiceLevel(v));
}

int MessageAudioRecoder::voiceLevel(double v)
{
    if (v <= 0)
        return 1;
    // Upper bounds of levels 2 to 13; anything above the last is level 14.
    static constexpr double kBounds[] = {0.06, 0.13, 0.20, 0.27, 0.34, 0.41, 0.48, 0.55, 0.62, 0.69, 0.76, 0.83};
    int level = 2;
    for (double bound : kBounds) {
        if (v <= bound)
            return level;
        ++level;
    }
    return 14;
}

void MessageAudioRecoder::playRecordSoundWithURL(const QUrl &fileUrl)
{
    // One clip at a time: a request while one plays is let go.
    if (m_avPlay && m_avPlay->isPlaying())
        return;
    if (m_avPlay)
        m_avPlay->deleteLater();
    m_avPlay = AudioPlayer::playerWithContentsOfFile(fileUrl.toLocalFile(), this);
    if (!m_avPlay) {
        qCDebug(lcUi) << "voice clip cannot be played";
        return;
    }
    m_avPlay->setVolume(1.0);
    m_avPlay->play();
}

void MessageAudioRecoder::downLoadAndPlayVoice(const QString &address)
{
    // The fetch blocks its thread for the length of the download, so it runs on the
    // thread pool; the playing starts back on the main thread.
    auto *watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, address]() {
        watcher->deleteLater();
        if (watcher->result())
            playRecordSoundWithURL(QUrl::fromLocalFile(StorageEngine::reloadNetFile(address)));
    });
    watcher->setFuture(QtConcurrent::run([address]() { return StorageEngine::downloadNetFile(address); }));
}
