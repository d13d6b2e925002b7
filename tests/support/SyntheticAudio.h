#pragma once

#include "platform/AudioRecorder.h"

#include <QBuffer>
#include <QByteArray>
#include <QtEndian>

#include <algorithm>
#include <cmath>

// A microphone for tests: every recorder made after useInput reads the given
// 16-bit PCM, all of it waiting from the start.
namespace SyntheticAudio {

// Mono 16-bit samples of a sine; amplitude 1.0 is full scale.
inline QByteArray sine(double seconds, double amplitude, int sampleRate = 44100, double hz = 440.0)
{
    const int frames = int(std::lround(seconds * sampleRate));
    QByteArray pcm(qsizetype(frames) * 2, Qt::Uninitialized);
    auto *out = reinterpret_cast<qint16 *>(pcm.data());
    for (int i = 0; i < frames; ++i) {
        const double value = amplitude * std::sin(2.0 * M_PI * hz * i / sampleRate);
        out[i] = qToLittleEndian(qint16(std::lround(std::clamp(value, -1.0, 32767.0 / 32768.0) * 32768.0)));
    }
    return pcm;
}

inline void useInput(const QByteArray &pcm)
{
    AudioRecorder::setInputFactory([pcm](const QAudioFormat &, QObject *parent) -> QIODevice * {
        auto *buffer = new QBuffer(parent);
        buffer->setData(pcm);
        buffer->open(QIODevice::ReadOnly);
        return buffer;
    });
}

// A machine with no microphone.
inline void noInput()
{
    AudioRecorder::setInputFactory([](const QAudioFormat &, QObject *) -> QIODevice * { return nullptr; });
}

inline void reset()
{
    AudioRecorder::setInputFactory({});
}

}
