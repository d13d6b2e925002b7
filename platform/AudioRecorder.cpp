/*
 * Records 16-bit samples from the default audio input, or from one a factory supplies, as AAC in
 * an MPEG-4 file. prepareToRecord opens the input and then the file; after that each readyRead
 * leads through readInput to takeSamples, which keeps whole sample frames, notes their peak for
 * the meter and hands them to the encoder. The encoder gathers them into frames of its own size
 * and writes the packets. The file is complete only after stop(), which the destructor also calls,
 * has flushed the encoder and written the trailer.
 */
#include "platform/AudioRecorder.h"

#include "platform/AudioLog.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QFile>
#include <QMediaDevices>
#include <QMutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {
// The meter's floor: what silence reads, as on the phone.
constexpr float kSilenceDb = -160.0f;

QMutex factoryMutex;
AudioRecorder::InputFactory inputFactory;

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}
}

// The AAC encoder and the MPEG-4 writer of one recording.
struct AudioRecorder::Encoder
{
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    int channels = 1;
    int frameSize = 1024;
    std::vector<qint16> pending; // interleaved samples not yet a whole encoder frame
    // Sample frames sent so far. The codec's time base is one over the sample rate, so this count
    // is also the next frame's timestamp.
    qint64 pts = 0;
    bool headerWritten = false;
    bool finished = false;

    // Also cleans up after an open() that failed halfway. The trailer is written only if the
    // header was and finish() has not run, and finish() leaves pb null, so the file is not closed
    // twice.
    ~Encoder()
    {
        if (format && headerWritten && !finished)
            av_write_trailer(format);
        if (format && format->pb)
            avio_closep(&format->pb);
        avformat_free_context(format);
        avcodec_free_context(&codec);
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    bool open(const QString &path, const Settings &settings)
    {
        channels = std::max(1, settings.channels);
        const QByteArray file = QFile::encodeName(path);
        // An MPEG-4 file whatever its name ends in.
        int rc = avformat_alloc_output_context2(&format, nullptr, "mp4", file.constData());
        if (rc < 0 || !format)
            return fail("container", rc);
        const AVCodec *aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!aac)
            return fail("no AAC encoder", AVERROR_ENCODER_NOT_FOUND);
        codec = avcodec_alloc_context3(aac);
        // FFmpeg's own AAC encoder takes planar floats, which is why write() converts the samples.
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = settings.sampleRate;
        av_channel_layout_default(&codec->ch_layout, channels);
        codec->bit_rate = settings.bitRate;
        codec->time_base = AVRational{1, settings.sampleRate};
        // The container wants the codec's set-up data once in its header instead of in the stream.
        // The flag works only if set before the encoder is opened.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if ((rc = avcodec_open2(codec, aac, nullptr)) < 0)
            return fail("encoder", rc);
        // Known only once the encoder is open; zero means that it sets no fixed size.
        frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;

        stream = avformat_new_stream(format, nullptr);
        if (!stream)
            return fail("stream", AVERROR(ENOMEM));
        // Only a proposal: writing the header may choose another time base, so send() rescales
        // each packet.
        stream->time_base = codec->time_base;
        if ((rc = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
            return fail("stream parameters", rc);

        frame = av_frame_alloc();
        packet = av_packet_alloc();
        frame->format = codec->sample_fmt;
        frame->sample_rate = codec->sample_rate;
        frame->nb_samples = frameSize;
        av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
        // Allocates from the format, layout and sample count set above. The count is a full frame,
        // so a shorter last one fits as well.
        if ((rc = av_frame_get_buffer(frame, 0)) < 0)
            return fail("frame", rc);

        if ((rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
            return fail("open file", rc);
        // Marked as an audio file (brand "M4A "), as phones write voice memos.
        AVDictionary *options = nullptr;
        av_dict_set(&options, "brand", "M4A ", 0);
        rc = avformat_write_header(format, &options);
        av_dict_free(&options);
        if (rc < 0)
            return fail("header", rc);
        headerWritten = true;
        return true;
    }

    bool fail(const char *step, int code)
    {
        qCWarning(lcAudio).noquote() << "recorder:" << step << avError(code);
        return false;
    }

    // Encodes every whole frame of pending samples; with `flush`, the rest too.
    bool write(const qint16 *samples, qsizetype count, bool flush)
    {
        // With 1024 samples to a frame in mono, 2500 samples make two frames and leave 452
        // pending. A flush then sends those 452 as a short last frame.
        pending.insert(pending.end(), samples, samples + count);
        const qsizetype perFrame = qsizetype(frameSize) * channels;
        qsizetype used = 0;
        while (qsizetype(pending.size()) - used >= perFrame || (flush && qsizetype(pending.size()) > used)) {
            const int frames = int(std::min<qsizetype>(perFrame, qsizetype(pending.size()) - used) / channels);
            if (frames <= 0)
                break;
            // The encoder may still hold the previous frame's data; in that case this gives the
            // frame a buffer of its own, so the old samples are not overwritten.
            if (av_frame_make_writable(frame) < 0)
                return false;
            frame->nb_samples = frames;
            // Splits the interleaved samples into one plane for each channel and scales them to
            // the range from -1.0 to just under 1.0; 16384 becomes 0.5.
            for (int c = 0; c < channels; ++c) {
                auto *plane = reinterpret_cast<float *>(frame->data[c]);
                for (int i = 0; i < frames; ++i)
                    plane[i] = float(pending[used + qsizetype(i) * channels + c]) / 32768.0f;
            }
            frame->pts = pts;
            pts += frames;
            used += qsizetype(frames) * channels;
            if (!send(frame))
                return false;
        }
        pending.erase(pending.begin(), pending.begin() + used);
        return true;
    }

    // Gives the encoder one frame, or null to flush it, and writes each packet that is ready. A
    // frame need not yield a packet at once, so EAGAIN is a normal end, as is EOF after the flush.
    bool send(AVFrame *input)
    {
        int rc = avcodec_send_frame(codec, input);
        if (rc < 0)
            return fail("encode", rc);
        while ((rc = avcodec_receive_packet(codec, packet)) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // Takes over the packet's data and leaves the packet blank, ready for the next
            // receive.
            rc = av_interleaved_write_frame(format, packet);
            if (rc < 0)
                return fail("write", rc);
        }
        return rc == AVERROR(EAGAIN) || rc == AVERROR_EOF || fail("encode", rc);
    }

    // The order is fixed: the short last frame, the packets the encoder held back, the trailer,
    // then the closing of the file. The trailer is attempted even when the flush failed, because
    // without it the part already written could not be played.
    bool finish()
    {
        if (finished)
            return true;
        const bool written = write(nullptr, 0, true) && send(nullptr);
        finished = true;
        const int rc = av_write_trailer(format);
        avio_closep(&format->pb);
        return written && (rc >= 0 || fail("trailer", rc));
    }
};

AudioRecorder::AudioRecorder(const QString &path, const Settings &settings, QObject *parent)
    : QObject(parent)
    , m_path(path)
    , m_settings(settings)
{
}

AudioRecorder::~AudioRecorder()
{
    stop();
}

void AudioRecorder::setInputFactory(InputFactory factory)
{
    QMutexLocker lock(&factoryMutex);
    inputFactory = std::move(factory);
}

QAudioFormat AudioRecorder::format() const
{
    QAudioFormat format;
    format.setSampleRate(m_settings.sampleRate);
    format.setChannelCount(m_settings.channels);
    format.setSampleFormat(QAudioFormat::Int16);
    return format;
}

bool AudioRecorder::prepareToRecord()
{
    AudioLog::captureCodecLog();
    if (m_prepared)
        return true;
    // Stands for each refusal below unless a missing input replaces it, so unsupported settings
    // report it too. Success clears it at the end.
    m_failure = Failure::FileFailed;
    if (m_settings.bitDepth != 16 || m_settings.channels < 1 || m_settings.sampleRate <= 0) {
        qCWarning(lcAudio) << "recorder: unsupported settings";
        return false;
    }
    // The factory is copied under the lock and called after its release, so it may call
    // setInputFactory itself.
    InputFactory factory;
    {
        QMutexLocker lock(&factoryMutex);
        factory = inputFactory;
    }
    if (factory) {
        m_input = factory(format(), this);
        if (!m_input) {
            qCWarning(lcAudio) << "recorder: no input";
            m_failure = Failure::NoInput;
            return false;
        }
    } else {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) {
            qCWarning(lcAudio) << "recorder: no audio input device";
            m_failure = Failure::NoInput;
            return false;
        }
        // Only created here. Until record() starts it m_input stays null, which is how record()
        // tells a first start from a later one.
        m_source = new QAudioSource(device, format(), this);
    }
    auto encoder = std::make_unique<Encoder>();
    if (!encoder->open(m_path, m_settings)) {
        // Closes the file before it is removed, since some platforms refuse to delete an open one.
        encoder.reset();
        QFile::remove(m_path);
        closeInput();
        return false;
    }
    m_encoder = std::move(encoder);
    m_frames = 0;
    // Bytes left from an earlier recording would otherwise shift the new one's samples.
    m_partial.clear();
    m_prepared = true;
    m_failure = Failure::None;
    return true;
}

bool AudioRecorder::record()
{
    if (m_recording)
        return true;
    if (!prepareToRecord())
        return false;
    // A device suspended by pause() is resumed and one not yet started is started, which yields
    // m_input. A factory's input has no source and needs neither.
    if (m_source) {
        if (m_source->state() == QAudio::SuspendedState) {
            m_source->resume();
        } else if (!m_input) {
            m_input = m_source->start();
            if (!m_input || m_source->error() != QAudio::NoError) {
                qCWarning(lcAudio) << "recorder: the audio input did not start" << m_source->error();
                m_failure = Failure::InputFailed;
                return false;
            }
        }
    }
    m_recording = true;
    // Recording again after a pause comes through here with the connection still in place; a
    // second one would call readInput twice for each signal.
    connect(m_input, &QIODevice::readyRead, this, &AudioRecorder::readInput, Qt::UniqueConnection);
    // Samples that are already waiting (a device that fills before it is read).
    readInput();
    return true;
}

void AudioRecorder::pause()
{
    if (!m_recording)
        return;
    // Takes what arrived before the pause while the flag is still set, because readInput does
    // nothing without it.
    readInput();
    m_recording = false;
    if (m_source)
        m_source->suspend();
}

void AudioRecorder::stop()
{
    // Nothing was prepared, or the recording has already been stopped, so a repeated call has no
    // effect.
    if (!m_encoder)
        return;
    if (m_recording)
        readInput();
    m_recording = false;
    // Comes after the last read and before finish(), so no more samples can reach an encoder that
    // is being flushed.
    closeInput();
    if (!m_encoder->finish())
        qCWarning(lcAudio) << "recorder: the file was not completed";
    m_encoder.reset();
    // A later record() starts the file anew.
    m_prepared = false;
}

void AudioRecorder::closeInput()
{
    if (m_input)
        disconnect(m_input, nullptr, this, nullptr);
    // The device that start() returned belongs to the source and goes with it, so m_input is
    // deleted separately only when it came from a factory.
    if (m_source) {
        m_source->stop();
        m_source->deleteLater();
        m_source = nullptr;
    } else if (m_input) {
        m_input->deleteLater();
    }
    m_input = nullptr;
}

void AudioRecorder::readInput()
{
    if (!m_recording || !m_input || !m_encoder)
        return;
    const QByteArray data = m_input->readAll();
    if (!data.isEmpty())
        takeSamples(data);
}

void AudioRecorder::takeSamples(const QByteArray &pcm)
{
    // A read may end inside a sample frame; the rest waits for the next read.
    QByteArray bytes = m_partial + pcm;
    // In 16-bit stereo a sample frame takes 4 bytes, so of 10 bytes 8 are used and 2 are kept in
    // front of the next read.
    const qsizetype frameBytes = qsizetype(sizeof(qint16)) * m_settings.channels;
    const qsizetype whole = bytes.size() / frameBytes * frameBytes;
    m_partial = bytes.mid(whole);
    bytes.truncate(whole);
    if (bytes.isEmpty())
        return;
    std::vector<qint16> samples(size_t(bytes.size()) / sizeof(qint16));
    // Copied rather than cast, because a byte array does not promise the alignment of 16-bit
    // values.
    std::memcpy(samples.data(), bytes.constData(), size_t(bytes.size()));
    const qsizetype frames = qsizetype(samples.size()) / m_settings.channels;
    // Measures the first channel only. The value is widened to int first, since the size of -32768
    // does not fit in 16 bits.
    for (qsizetype i = 0; i < frames; ++i)
        m_peakSinceUpdate = std::max(m_peakSinceUpdate, std::abs(int(samples[size_t(i * m_settings.channels)])));
    // Frames count as recorded only when the encoder accepted them.
    if (m_encoder->write(samples.data(), qsizetype(samples.size()), false))
        m_frames += frames;
}

// Turns the largest sample since the last call into decibels below full scale and begins a new
// period. A peak of 16384 is half of full scale, 20 * log10(0.5), or about -6 dB. Zero has no
// logarithm, so it reads as the floor, as does everything while metering is off.
void AudioRecorder::updateMeters()
{
    if (m_recording)
        readInput();
    if (!m_metering || m_peakSinceUpdate == 0)
        m_peakPower = kSilenceDb;
    else
        m_peakPower = std::max(kSilenceDb, float(20.0 * std::log10(std::min(1.0, m_peakSinceUpdate / 32768.0))));
    m_peakSinceUpdate = 0;
}

float AudioRecorder::peakPowerForChannel(int channel) const
{
    return channel == 0 ? m_peakPower : kSilenceDb;
}
