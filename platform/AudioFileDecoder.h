#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

#include <optional>

// Reads the first audio stream of a file (AAC in MPEG-4, or anything the installed
// decoders know) into interleaved PCM.
namespace AudioFileDecoder {

struct Clip
{
    QAudioFormat format;   // of `pcm`
    QByteArray pcm;        // interleaved samples
    int sourceSampleRate = 0;
    int sourceChannels = 0;

    qint64 frames() const { return format.bytesPerFrame() > 0 ? pcm.size() / format.bytesPerFrame() : 0; }
    double seconds() const { return format.sampleRate() > 0 ? double(frames()) / format.sampleRate() : 0.0; }
};

// Whether the file opens and holds an audio stream that a decoder here knows.
bool canDecode(const QString &path);

// Decodes the whole file, converted to `target` (a sample format of UInt8, Int16,
// Int32 or Float); an invalid target keeps the file's own rate and channels in
// 16-bit samples. Nothing when the file cannot be read or decoded.
std::optional<Clip> decode(const QString &path, const QAudioFormat &target = QAudioFormat());

}
